#include "platform/host/console_tool_wait.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t kMostFds = 4;

volatile sig_atomic_t resized = 0;
bool watching = false;
sigset_t waitMask;  // watching: the signals that may come during the wait

void OnResize(int) { resized = 1; }

}  // namespace

void WatchResizes() {
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &waitMask);
  sigdelset(&waitMask, SIGWINCH);
  struct sigaction sa = {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  watching = true;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool WaitToRead(const int* fds, bool* ready, size_t count, int timeoutMs, bool& timedOut,
                HostFailure& failure) {
  pollfd polled[kMostFds];
  if (count > kMostFds) count = kMostFds;
  for (size_t i = 0; i < count; ++i) {
    polled[i] = {fds[i], POLLIN, 0};
    ready[i] = false;
  }
  timedOut = false;
  timespec wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  int n = ppoll(polled, count, timeoutMs < 0 ? nullptr : &wait, watching ? &waitMask : nullptr);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  timedOut = n == 0;
  for (size_t i = 0; i < count; ++i) ready[i] = polled[i].revents != 0;
  return true;
}
