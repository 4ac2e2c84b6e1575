// Diagnostics, the monotonic clock, and what the process gives back.
#include "platform/devices/process.h"
#include "platform/host/monotonic_clock.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kKeptLines = 8;
// Room for a path of the longest the system allows, and the words around it.
constexpr size_t kLineSize = 4608;
// Lines sit oldest first, so repeating them from index 0 keeps their order.
char keptLines[kKeptLines][kLineSize];
int keptLineCount = 0;

void KeepLine(const char* line) {
  if (keptLineCount == kKeptLines) {
    std::memmove(keptLines[0], keptLines[1], sizeof keptLines - sizeof keptLines[0]);
    --keptLineCount;
  }
  std::snprintf(keptLines[keptLineCount++], kLineSize, "%s", line);
}

constexpr int kMaxKept = 4;

struct KeptTerminal {
  int fd;
  termios settings;
};
KeptTerminal keptTerminals[kMaxKept];
// Volatile and sig_atomic_t because GiveBackTerminals reads it from a signal handler.
volatile sig_atomic_t keptTerminalCount = 0;

struct KeptFlags {
  int fd;
  int flags;
};
KeptFlags keptFlags[kMaxKept];
volatile sig_atomic_t keptFlagsCount = 0;

}  // namespace

void Diagnose(const char* format, ...) {
  // The 16 bytes held back cover the ten-character prefix, the newline and the terminator, so a
  // message cut short still ends its line.
  char text[kLineSize - 16];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char line[kLineSize];
  std::snprintf(line, sizeof line, "dialroll: %s\n", text);
  dprintf(STDERR_FILENO, "%s", line);
  KeepLine(line);
}

void SysopDiagnostic(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would turn
    // into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  // Passed as an argument, so a percent sign in the text is not read as a format.
  Diagnose("%s", line.c_str());
}

bool HasDiagnostics() { return keptLineCount > 0; }

void RepeatDiagnostics() {
  for (int i = 0; i < keptLineCount; ++i) dprintf(STDERR_FILENO, "%s", keptLines[i]);
}

int64_t MonotonicMs() { return MonotonicClockMs(); }

void KeepTerminalSettings(int fd) {
  if (keptTerminalCount >= kMaxKept) return;
  termios t;
  // A descriptor that is no terminal fails here and takes no slot.
  if (tcgetattr(fd, &t) != 0) return;
  keptTerminals[keptTerminalCount] = {fd, t};
  // Raised only once the entry is filled, since a handler may walk the table in between.
  keptTerminalCount = keptTerminalCount + 1;
}

void RestoreTerminalSettings(int fd) {
  for (int i = 0; i < keptTerminalCount; ++i) {
    if (keptTerminals[i].fd != fd) continue;
    tcsetattr(fd, TCSADRAIN, &keptTerminals[i].settings);
    // The last entry fills the gap: removing A from A, B, C leaves C, B.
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
  for (int i = 0; i < keptFlagsCount; ++i) fcntl(keptFlags[i].fd, F_SETFL, keptFlags[i].flags);
}
