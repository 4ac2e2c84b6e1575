// Diagnostics, the monotonic clock, and what the process gives back.
#include "platform/linux_process.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kMaxKept = 4;

struct KeptTerminal {
  int fd;
  termios settings;
};
KeptTerminal keptTerminals[kMaxKept];
volatile sig_atomic_t keptTerminalCount = 0;

struct KeptFlags {
  int fd;
  int flags;
};
KeptFlags keptFlags[kMaxKept];
volatile sig_atomic_t keptFlagsCount = 0;

}  // namespace

void Diagnose(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dprintf(STDERR_FILENO, "dialroll: %s\n", text);
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The fraction is cut, not rounded: 5 s and 250999999 ns give 5250.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Call it before changing the terminal, as it keeps the settings of that moment. A descriptor that
// is no terminal fails tcgetattr and is passed over.
void KeepTerminalSettings(int fd) {
  if (keptTerminalCount >= kMaxKept) return;
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  // Stored first, counted after: a fatal signal between the two runs GiveBackTerminals, which
  // walks only counted entries.
  keptTerminals[keptTerminalCount] = {fd, t};
  keptTerminalCount = keptTerminalCount + 1;
}

void RestoreTerminalSettings(int fd) {
  for (int i = 0; i < keptTerminalCount; ++i) {
    if (keptTerminals[i].fd != fd) continue;
    tcsetattr(fd, TCSADRAIN, &keptTerminals[i].settings);
    // The last entry fills the gap, so the entries stay packed from 0: with three kept, removing
    // entry 0 moves entry 2 there.
    keptTerminals[i] = keptTerminals[keptTerminalCount - 1];
    keptTerminalCount = keptTerminalCount - 1;
    return;
  }
}

void KeepDescriptorFlags(int fd) {
  if (keptFlagsCount >= kMaxKept) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  keptFlags[keptFlagsCount] = {fd, flags};
  keptFlagsCount = keptFlagsCount + 1;
}

void GiveBackTerminals() {
  for (int i = 0; i < keptTerminalCount; ++i)
    tcsetattr(keptTerminals[i].fd, TCSANOW, &keptTerminals[i].settings);
  // Status flags such as O_NONBLOCK belong to the open file description, which a parent shell may
  // share, so they would outlast this process.
  for (int i = 0; i < keptFlagsCount; ++i) fcntl(keptFlags[i].fd, F_SETFL, keptFlags[i].flags);
}
