// Start and end of the process: signals, the terminals to give back, exit.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/linux_internal.h"
#include "platform/platform.h"

namespace {

volatile sig_atomic_t hangup = 0;
int wakePipe[2] = {-1, -1};

constexpr int kMaxKeptTerminals = 4;
struct KeptTerminal {
  int fd;
  termios settings;
};
KeptTerminal kept[kMaxKeptTerminals];
volatile sig_atomic_t keptCount = 0;

void WakeUp() {
  if (wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

void OnHangup(int) {
  hangup = 1;
  WakeUp();
}

// A crash still gives the terminals back before the default action.
void OnFatal(int sig) {
  RestoreAllTerminals();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void OpenWakePipe() {
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
}

}  // namespace

void Diagnose(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dprintf(STDERR_FILENO, "dialroll: %s\n", text);
}

int SignalWakeFd() { return wakePipe[0]; }

bool HangupSignalled() { return hangup != 0; }

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void KeepTerminalSettings(int fd) {
  if (keptCount >= kMaxKeptTerminals) return;
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  kept[keptCount] = {fd, t};
  keptCount = keptCount + 1;
}

void RestoreTerminalSettings(int fd) {
  for (int i = 0; i < keptCount; ++i) {
    if (kept[i].fd != fd) continue;
    tcsetattr(fd, TCSADRAIN, &kept[i].settings);
    kept[i] = kept[keptCount - 1];
    keptCount = keptCount - 1;
    return;
  }
}

void RestoreAllTerminals() {
  for (int i = 0; i < keptCount; ++i)
    tcsetattr(kept[i].fd, TCSANOW, &kept[i].settings);
}

void PlatformStart() {
  // A closed socket or a file size limit is an error to report, not a death.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  OpenWakePipe();
  Install(SIGHUP, OnHangup);
  Install(SIGTERM, OnHangup);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(sig, OnFatal);
  ConsoleInit();
}

void PlatformExit(int code) {
  LineFlushOutput();
  ConsoleAtExit();
  RestoreAllTerminals();
  std::exit(code);
}
