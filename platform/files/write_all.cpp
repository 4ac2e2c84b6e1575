#include "platform/files/write_all.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What is left of the waits for pipes and devices, over all writes.
long budgetLeftMs = kPipeWaitBudgetMs;

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits until `fd` takes bytes again, within the stall limit and what is
// left of the budget; false with errno ETIMEDOUT when it does not.
bool WaitWritable(int fd) {
  long limit = budgetLeftMs < kStallLimitMs ? budgetLeftMs : kStallLimitMs;
  long start = NowMs();
  for (;;) {
    long left = limit - (NowMs() - start);
    if (left <= 0) break;
    pollfd p = {fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r != 0) {
      budgetLeftMs -= NowMs() - start;
      return r > 0;  // POLLERR or POLLHUP: the write that follows tells
    }
  }
  budgetLeftMs -= NowMs() - start;
  if (budgetLeftMs < 0) budgetLeftMs = 0;
  errno = ETIMEDOUT;
  return false;
}

}  // namespace

bool WriteAll(int fd, const void* bytes, size_t n) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero bytes taken counts as failure, or the loop might not end.
    if (w <= 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool WriteAllToFile(int fd, const void* bytes, size_t n) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      if (!WaitWritable(fd)) return false;
      continue;
    }
    if (w <= 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
