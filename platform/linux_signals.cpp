// Signal handlers and the wake pipe they write to.
#include "platform/linux_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/linux_process.h"
#include "platform/platform.h"

namespace {

volatile sig_atomic_t hangup = 0;
int wakePipe[2] = {-1, -1};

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
  GiveBackTerminals();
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

void SignalsStart() {
  // A closed socket or a file size limit is an error to report, not a death.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  OpenWakePipe();
  Install(SIGHUP, OnHangup);
  Install(SIGTERM, OnHangup);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(sig, OnFatal);
}

int SignalWakeFd() { return wakePipe[0]; }

bool HangupSignalled() { return hangup != 0; }

void DrainWakePipe() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}
