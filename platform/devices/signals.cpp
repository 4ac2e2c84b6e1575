// Signal handlers and the wake pipe they write to.
#include "platform/devices/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/devices/process.h"
#include "platform/host/this_process.h"
#include "platform/platform.h"

namespace {

volatile sig_atomic_t hangupSignal = 0;
int wakePipe[2] = {-1, -1};
void (*alsoOnEnding)() = nullptr;

void OnHangup(int sig) {
  int savedErrno = errno;
  if (hangupSignal == 0) hangupSignal = sig;
  WakeTheWait();
  errno = savedErrno;
}

// The terminals first, and what the start asked for (the console socket
// removed), then the signal's own end (with SIG_DFL back, the signal
// raise() sends here is taken as the handler returns; a crash signal comes
// again from the faulting instruction).
void OnEnding(int sig) {
  GiveBackTerminals();
  if (alsoOnEnding != nullptr) alsoOnEnding();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

bool InheritedIgnored(int sig) {
  struct sigaction old = {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void OpenWakePipe() {
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
}

// Signals whose default action ends the process, besides SIGHUP, SIGTERM,
// SIGPIPE, SIGXFSZ and the crash signals.
constexpr int kEndingSignals[] = {
    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGIO,   SIGPWR,  SIGXCPU, SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void SignalsStart(void (*onEnding)()) {
  alsoOnEnding = onEnding;
  IgnoreBrokenPipes();
  IgnoreFileSizeLimit();
  OpenWakePipe();
  Install(SIGHUP, OnHangup, 0);
  Install(SIGTERM, OnHangup, 0);
  for (int sig : kEndingSignals)
    if (!InheritedIgnored(sig)) Install(sig, OnEnding, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (!InheritedIgnored(sig)) Install(sig, OnEnding, 0);
  for (int sig : kCrashSignals) Install(sig, OnEnding, 0);
}

int SignalWakeFd() { return wakePipe[0]; }

void WakeTheWait() {
  if (wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

bool HangupSignalled() { return hangupSignal != 0; }

int HangupSignalNumber() { return hangupSignal; }

const char* HangupSignalName() {
  if (hangupSignal == SIGHUP) return "SIGHUP";
  if (hangupSignal == SIGTERM) return "SIGTERM";
  return "";
}

void SignalsAfterSleep(bool watched, short events) {
  if ((watched && (events & POLLIN)) || HangupSignalled()) DrainWakePipe();
}

void DrainWakePipe() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}
