// Sleeping between empty polls: no processor time is spent while nothing
// happens, yet whatever a source watches for (a hang-up, a key, a byte, a
// signal) is seen at once, and a source that must be looked at in time (a
// new clock minute, a line that can't report its carrier drop) says how
// long the sleep may last. The sleep is epoll_wait on the sources'
// descriptors, or poll where epoll can't watch one.
#include "platform/devices/wait.h"

#include <poll.h>
#include <sys/epoll.h>

#include "platform/platform.h"

namespace {

WaitSource table[kMaxWaitSources];
int tableSize = 0;

// A source's descriptor to sleep on now, or -1.
int FdOf(const WaitSource& s) { return s.fd != nullptr ? s.fd() : -1; }

// The sources stay registered in an epoll set, so that a wait costs the
// kernel no look at each of them (a terminal's look is dear). A source
// epoll can't watch (a regular file as the keyboard) falls back to poll.
int epollFd = -1;
int watched[kMaxWaitSources];  // each source's descriptor in the set, or -1
bool epollUsable = true;

bool Watch(int slot, int fd, uint32_t events) {
  if (watched[slot] == fd) return true;
  if (watched[slot] >= 0) epoll_ctl(epollFd, EPOLL_CTL_DEL, watched[slot], nullptr);
  watched[slot] = -1;
  if (fd < 0) return true;
  epoll_event ev = {};
  ev.events = events;
  ev.data.u32 = static_cast<uint32_t>(slot);
  if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  watched[slot] = fd;
  return true;
}

// Waits on the epoll set and sets the events seen on each source (`seen`,
// zeroed by the caller, and `looked`); gives false, without waiting, when
// it can't watch these sources.
bool WaitWithEpoll(const int* fds, short* seen, bool* looked, int timeout) {
  if (!epollUsable) return false;
  if (epollFd < 0) epollFd = epoll_create1(EPOLL_CLOEXEC);
  bool ok = epollFd >= 0;
  for (int i = 0; ok && i < tableSize; ++i) ok = Watch(i, fds[i], table[i].events);
  if (!ok) {
    epollUsable = false;
    return false;
  }
  epoll_event events[kMaxWaitSources];
  int n = epoll_wait(epollFd, events, kMaxWaitSources, timeout);
  if (n < 0) return true;  // a signal came (EINTR): nothing seen, nothing noted
  for (int i = 0; i < n; ++i) seen[events[i].data.u32] = static_cast<short>(events[i].events);
  for (int i = 0; i < tableSize; ++i) looked[i] = fds[i] >= 0;
  return true;
}

void WaitWithPoll(const int* fds, short* seen, bool* looked, int timeout) {
  pollfd p[kMaxWaitSources];
  for (int i = 0; i < tableSize; ++i)  // a negative fd is skipped
    p[i] = {fds[i], static_cast<short>(table[i].events), 0};
  if (poll(p, static_cast<nfds_t>(tableSize), timeout) < 0) return;
  for (int i = 0; i < tableSize; ++i) {
    seen[i] = p[i].revents;
    looked[i] = fds[i] >= 0;
  }
}

// The shortest sleep any source allows; -1: it may last for ever.
int SleepLimitMs() {
  int timeout = -1;
  for (int i = 0; i < tableSize; ++i) {
    if (table[i].longestSleepMs == nullptr) continue;
    int ms = table[i].longestSleepMs();
    if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
  }
  return timeout;
}

}  // namespace

void WaitAddSource(const WaitSource& source) {
  if (tableSize == kMaxWaitSources) return;
  watched[tableSize] = -1;
  table[tableSize++] = source;
}

void ForgetWaitSaw() {
  for (int i = 0; i < tableSize; ++i)
    if (table[i].forgetSeen != nullptr) table[i].forgetSeen();
}

// The sources' output, in the table's order: the caller's line first,
// then the screens.
void FlushOutput() {
  for (int i = 0; i < tableSize; ++i)
    if (table[i].flush != nullptr) table[i].flush();
}

void WaitForInput() {
  FlushOutput();
  for (int i = 0; i < tableSize; ++i)
    if (table[i].holds != nullptr && table[i].holds()) return;

  int fds[kMaxWaitSources];
  for (int i = 0; i < tableSize; ++i) fds[i] = FdOf(table[i]);
  int timeout = SleepLimitMs();

  short seen[kMaxWaitSources] = {};
  bool looked[kMaxWaitSources] = {};
  if (!WaitWithEpoll(fds, seen, looked, timeout)) WaitWithPoll(fds, seen, looked, timeout);
  for (int i = 0; i < tableSize; ++i)
    if (table[i].afterSleep != nullptr) table[i].afterSleep(looked[i], seen[i]);
}
