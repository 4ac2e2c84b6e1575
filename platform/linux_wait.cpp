// Sleeping between empty polls: no processor time is spent while nothing
// happens, yet a hang-up, a key, a byte or a new clock minute is seen at
// once, and a line that does not signal its hang-up within a quarter second.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>


#include "platform/linux_internal.h"
#include "platform/platform.h"

namespace {

constexpr int kLongestSleepMs = 250;

void DrainWakePipe() {
  char bytes[64];
  while (read(SignalWakeFd(), bytes, sizeof bytes) > 0) {
  }
}

// The sources stay registered in an epoll set, so that a wait costs the
// kernel no look at each of them (a terminal's look is dear). A source
// epoll can't watch (a regular file as the keyboard) falls back to poll.
int epollFd = -1;
int watched[2] = {-1, -1};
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

// Waits on the epoll set; false, without waiting, when it can't watch
// these sources.
bool WaitWithEpoll(pollfd* fds, int timeout) {
  if (!epollUsable) return false;
  if (epollFd < 0) epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0 || !Watch(0, fds[0].fd, EPOLLIN | EPOLLRDHUP) ||
      !Watch(1, fds[1].fd, EPOLLIN)) {
    epollUsable = false;
    return false;
  }
  epoll_event events[2];
  int n = epoll_wait(epollFd, events, 2, timeout);  // -1: a signal came
  for (int i = 0; i < n; ++i)
    fds[events[i].data.u32].revents = static_cast<short>(events[i].events);
  return true;
}

}  // namespace

void WaitForInput() {
  LineFlushOutput();
  ConsoleFlush();
  if (LineInputBuffered() || KeyboardHasKeys() || HangupSignalled()) return;

  // A hang-up signal ends the wait by itself (neither epoll_wait nor poll
  // is restarted after a handler); one that comes just before it waits for
  // the timeout.
  pollfd fds[2] = {{LineFd(), POLLIN | POLLRDHUP, 0},
                   {KeyboardFd(), POLLIN, 0}};  // a negative fd is skipped

  int timeout = kLongestSleepMs;
  int toMinute = MsToNextMinute();
  if (toMinute < timeout) timeout = toMinute;
  int escape = KeyboardEscapeWaitMs();
  if (escape >= 0 && escape < timeout) timeout = escape;

  if (WaitWithEpoll(fds, timeout) || poll(fds, 2, timeout) >= 0) {
    if (fds[0].fd >= 0) LineNoteWaitSaw(fds[0].revents);
    if (fds[1].fd >= 0) KeyboardNoteWaitSaw(fds[1].revents);
  }
  // Only a hang-up signal writes to the wake pipe, and it sets the flag
  // first: without the flag the pipe is empty and needs no read.
  if (SignalWakeFd() >= 0 && HangupSignalled()) DrainWakePipe();
}
