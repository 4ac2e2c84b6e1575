// Sleeping between empty polls: no processor time is spent while nothing
// happens, yet a hang-up, a key, a byte, a signal or a new clock minute is
// seen at once. A line whose hang-up the system reports (a pseudo-terminal,
// a socket, a serial port with modem control) needs no timed look, so a
// door whose caller types nothing wakes once a minute; only a line that
// can't report its carrier drop is looked at every quarter second.
#include "platform/devices/wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "platform/devices/clock.h"
#include "platform/devices/console.h"
#include "platform/devices/console_server.h"
#include "platform/devices/line.h"
#include "platform/devices/signals.h"
#include "platform/platform.h"

namespace {

constexpr int kCarrierLookMs = 250;

// --- What the wait saw ----------------------------------------------------

struct Seen {
  bool known[kWaitLookCount];
  short events;
};
Seen seen[kWaitSourceCount];

void NoteWaitSaw(WaitSource source, short events) {
  Seen& s = seen[static_cast<int>(source)];
  for (bool& k : s.known) k = true;
  s.events = events;
}

// --- The sources ------------------------------------------------------------

struct Source {
  WaitSource source;
  int fd;           // negative: not watched this time
  uint32_t events;  // epoll's, which are poll's too
};

// Every source the wait sleeps on, with its descriptor now.
int ListSources(Source* out) {
  out[0] = {WaitSource::Line, LineFd(), EPOLLIN | EPOLLRDHUP};
  out[1] = {WaitSource::Keyboard, KeyboardFd(), EPOLLIN};
  // A hang-up signal writes to the wake pipe: one that comes just before
  // the sleep ends it as one that comes during it does.
  out[2] = {WaitSource::Signals, SignalWakeFd(), EPOLLIN};
  // The consoles' own epoll set: readable when a console attaches, types,
  // leaves or has room again for its drawing.
  out[3] = {WaitSource::Consoles, ConsolesWaitFd(), EPOLLIN};
  return 4;
}

// The sources stay registered in an epoll set, so that a wait costs the
// kernel no look at each of them (a terminal's look is dear). A source
// epoll can't watch (a regular file as the keyboard) falls back to poll.
int epollFd = -1;
int watched[kWaitSourceCount] = {-1, -1, -1, -1};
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

// Waits on the epoll set and sets each source's `seen` events; gives
// false, without waiting, when it can't watch these sources.
bool WaitWithEpoll(const Source* sources, int count, short* seenEvents, int timeout) {
  if (!epollUsable) return false;
  if (epollFd < 0) epollFd = epoll_create1(EPOLL_CLOEXEC);
  bool ok = epollFd >= 0;
  for (int i = 0; ok && i < count; ++i)
    ok = Watch(static_cast<int>(sources[i].source), sources[i].fd, sources[i].events);
  if (!ok) {
    epollUsable = false;
    return false;
  }
  epoll_event events[kWaitSourceCount];
  int n = epoll_wait(epollFd, events, kWaitSourceCount, timeout);
  if (n < 0) return true;  // a signal came: nothing seen, nothing noted
  for (int i = 0; i < count; ++i) seenEvents[i] = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < count; ++j) {
      if (static_cast<uint32_t>(sources[j].source) == events[i].data.u32)
        seenEvents[j] = static_cast<short>(events[i].events);
    }
  }
  for (int i = 0; i < count; ++i)
    if (sources[i].fd >= 0) NoteWaitSaw(sources[i].source, seenEvents[i]);
  return true;
}

void WaitWithPoll(const Source* sources, int count, int timeout) {
  pollfd fds[kWaitSourceCount];
  for (int i = 0; i < count; ++i)  // a negative fd is skipped
    fds[i] = {sources[i].fd, static_cast<short>(sources[i].events), 0};
  if (poll(fds, static_cast<nfds_t>(count), timeout) < 0) return;
  for (int i = 0; i < count; ++i)
    if (sources[i].fd >= 0) NoteWaitSaw(sources[i].source, fds[i].revents);
}

}  // namespace

bool TakeWaitSaw(WaitSource source, WaitLook look, short& events) {
  Seen& s = seen[static_cast<int>(source)];
  bool& known = s.known[static_cast<int>(look)];
  if (!known) return false;
  known = false;
  events = s.events;
  return true;
}

void ForgetWaitSaw() {
  for (Seen& s : seen) s = Seen{};
}

void WaitForInput() {
  LineFlushOutput();
  ConsoleFlush();
  if (LineInputBuffered() || KeyboardHasKeys() || HangupSignalled()) return;

  Source sources[kWaitSourceCount];
  int count = ListSources(sources);

  int timeout = MsToNextMinute();
  if (LineNeedsTimedLook() && kCarrierLookMs < timeout) timeout = kCarrierLookMs;
  int escape = KeyboardEscapeWaitMs();
  if (escape >= 0 && escape < timeout) timeout = escape;
  int held = LineHeldKeysWaitMs();
  if (held >= 0 && held < timeout) timeout = held;

  short seenEvents[kWaitSourceCount];
  if (!WaitWithEpoll(sources, count, seenEvents, timeout)) WaitWithPoll(sources, count, timeout);
  // The wake pipe is read only when the wait saw a byte in it (or a hang-up
  // signal, which writes one, came): an idle wake-up costs no read.
  short signals = 0;
  if ((TakeWaitSaw(WaitSource::Signals, WaitLook::Read, signals) && (signals & POLLIN)) ||
      HangupSignalled())
    DrainWakePipe();
  // The consoles are served at once: one that attaches is drawn, the keys
  // typed there are decoded before the next poll looks for them.
  short consoles = 0;
  if (TakeWaitSaw(WaitSource::Consoles, WaitLook::Read, consoles) && consoles != 0)
    ConsolesServe();
}
