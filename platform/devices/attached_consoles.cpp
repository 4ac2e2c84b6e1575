// The attached consoles: the node's local console offered to the console
// tool (dialroll-console) on the node's console socket (AF_UNIX,
// SOCK_STREAM).
// Every attached console gets the screen model drawn by the same renderer
// as the local terminal, from a picture of its own, and its keys are
// decoded as the local keyboard's. Nothing here ever waits for a console:
// one that does not take its drawing is cut back and drawn whole later.
//
// The listening socket and the consoles sit in an epoll set of their own,
// whose one descriptor is the wait's source: with no console there, the
// socket costs the wait nothing, and an idle console wakes nobody.
#include "platform/devices/attached_consoles.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "platform/wire/console_frames.h"
#include "platform/wire/console_protocol.h"
#include "platform/host/console_socket.h"
#include "platform/terminal/key_decoder.h"
#include "platform/devices/process.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxConsoles = 16;
constexpr size_t kReadChunk = 4096;
// At the door's end each console gets this long to take its last frames.
constexpr int kEndSendMs = 500;

struct Console {
  int fd = -1;
  bool attached = false;
  bool wantsOut = false;  // watched for room to send
  FrameReader reader;
  ConsoleFrames frames;
  KeyDecoder keys;
  // Typed bytes the decoder has no room for yet; the socket is not read
  // while there are any, so that no key is dropped (the local keyboard is
  // read the same way).
  std::string keysHeld;
  bool readPaused = false;  // not watched for input: keys are held
  int64_t lastKeyByteMs = 0;
};

ConsoleListener listener;
char socketPath[108];  // for the crash path, which may not allocate
int consolesEpoll = -1;
// Made when the first console connects: a door nobody watches keeps no
// room for consoles.
Console* slots = nullptr;
int attachedCount = 0;
std::string* programKeys = nullptr;  // a program runs: the keys are its
int64_t lastTypedMs = 0;  // when a console last typed
NodeListing listing;
const ScreenModel* screen = nullptr;  // what the consoles are drawn from

std::span<Console> Consoles() {
  return slots != nullptr ? std::span<Console>(slots, kMaxConsoles) : std::span<Console>();
}

constexpr uint32_t kListenTag = kMaxConsoles;

void Watch(int op, int fd, uint32_t events, uint32_t tag) {
  epoll_event ev = {};
  ev.events = events;
  ev.data.u32 = tag;
  epoll_ctl(consolesEpoll, op, fd, &ev);
}

uint32_t TagOf(const Console& c) { return static_cast<uint32_t>(&c - slots); }

// Reads (EPOLLIN) while no typed bytes are held back; watches for room to
// send (EPOLLOUT) while there is a drawing to hand over.
void Rewatch(Console& c) {
  uint32_t events = c.readPaused ? 0u : uint32_t{EPOLLIN};
  if (c.wantsOut) events |= EPOLLOUT;
  Watch(EPOLL_CTL_MOD, c.fd, events, TagOf(c));
}

void PauseReadingWhileHeld(Console& c) {
  bool pause = !c.keysHeld.empty();
  if (pause == c.readPaused) return;
  c.readPaused = pause;
  Rewatch(c);
}

void Drop(Console& c) {
  if (c.fd < 0) return;
  epoll_ctl(consolesEpoll, EPOLL_CTL_DEL, c.fd, nullptr);
  close(c.fd);
  if (c.attached) --attachedCount;
  c.fd = -1;
  c.attached = false;
  c.wantsOut = false;
  c.reader.held.clear();
  c.frames.owed.clear();
  c.keysHeld.clear();
  c.readPaused = false;
}

// Hands the console what it takes now (send(MSG_DONTWAIT | MSG_NOSIGNAL));
// watches for room when it took not all. A console that is gone is dropped.
void SendOwed(Console& c) {
  std::string_view owed = FramesOwed(c.frames);
  while (!owed.empty()) {
    ssize_t n = send(c.fd, owed.data(), owed.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      FramesTaken(c.frames, static_cast<size_t>(n));
      owed = FramesOwed(c.frames);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    Drop(c);
    return;
  }
  // One that is behind is watched until it has room again, even when it
  // owes nothing (it was cut back at a frame's end): then it is drawn whole.
  bool wants = !owed.empty() || c.frames.behind;
  if (wants != c.wantsOut) {
    c.wantsOut = wants;
    Rewatch(c);
  }
}

// `size` is the console's terminal size, when it gives one.
void Attach(Console& c, const std::string& size) {
  if (c.attached) return;
  c.attached = true;
  ++attachedCount;
  int rows = kScreenRows, cols = kScreenCols;
  DecodeTerminalSize(size, rows, cols);
  FramesInit(c.frames, rows, cols);
  KeyDecoderInit(c.keys);
  FramesQueueScreen(c.frames, *screen);
  SendOwed(c);
}

// Hands the held bytes on: to a running program all of them, else as many
// as the decoder has room for. Bytes are held only behind a key waiting in
// the decoder, whose taking feeds more: bytes that made no key (characters
// CP437 lacks) are followed by more at once.
void FeedHeldKeys(Console& c) {
  if (programKeys != nullptr) {
    programKeys->append(c.keysHeld);
    c.keysHeld.clear();
  }
  while (!c.keysHeld.empty()) {
    size_t take = static_cast<size_t>(KeyDecoderRoom(c.keys));
    if (take > c.keysHeld.size()) take = c.keysHeld.size();
    KeyDecoderFeed(c.keys, reinterpret_cast<const uint8_t*>(c.keysHeld.data()), take);
    c.lastKeyByteMs = MonotonicMs();
    c.keysHeld.erase(0, take);
    if (KeyDecoderPeek(c.keys) != kNoKey) break;
  }
  PauseReadingWhileHeld(c);
}

// A console's terminal of a new size is drawn whole at once (one that is
// behind is drawn so once it has caught up).
void Resize(Console& c, const std::string& size) {
  int rows, cols;
  if (!c.attached || !DecodeTerminalSize(size, rows, cols)) return;
  FramesResize(c.frames, rows, cols);
  FramesQueueScreen(c.frames, *screen);
  SendOwed(c);
}

void TakeKeys(Console& c, const std::string& bytes) {
  if (!c.attached) return;
  if (!bytes.empty()) lastTypedMs = MonotonicMs();
  c.keysHeld.append(bytes);
  FeedHeldKeys(c);
}

void ReadFromConsole(Console& c) {
  char bytes[kReadChunk];
  ssize_t n = recv(c.fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    Drop(c);
    return;
  }
  FrameReaderFeed(c.reader, bytes, static_cast<size_t>(n));
  uint8_t type = 0;
  std::string payload;
  // Every frame that came is taken: keys that find no room are held.
  while (c.fd >= 0 && FrameReaderNext(c.reader, type, payload)) {
    if (type == kFrameAttach) Attach(c, payload);
    else if (type == kFrameKeys) TakeKeys(c, payload);
    else if (type == kFrameResize) Resize(c, payload);
  }
}

// A new console (accept4): its user is checked (SO_PEERCRED) before a byte
// is read or sent; the one let in is sent the listing row.
void AcceptConsoles() {
  for (;;) {
    int fd = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (slots == nullptr) slots = new (std::nothrow) Console[kMaxConsoles];
    uid_t uid;
    if (!ConsolePeerAllowed(fd, uid)) {
      close(fd);
      Diagnose("refused a console of another user (uid %ld)", static_cast<long>(uid));
      continue;
    }
    Console* slot = nullptr;
    for (Console& c : Consoles())
      if (c.fd < 0 && slot == nullptr) slot = &c;
    if (slot == nullptr) {  // as many consoles as one door serves
      std::string busy;
      AppendFrame(busy, kFrameBusy, "");
      ssize_t sent = send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      (void)sent;  // a peer that can't take three bytes learns it from the close
      close(fd);
      Diagnose("refused a console: %d are attached", kMaxConsoles);
      continue;
    }
    *slot = Console{};
    slot->fd = fd;
    FramesInit(slot->frames);
    Watch(EPOLL_CTL_ADD, fd, EPOLLIN, TagOf(*slot));
    listing.pid = static_cast<uint32_t>(getpid());
    FramesQueue(slot->frames, kFrameListing, EncodeListing(listing));
    SendOwed(*slot);
  }
}

void CaughtUp(Console& c) {
  FramesTaken(c.frames, 0);  // it has room again
  SendOwed(c);
  if (c.fd >= 0 && c.attached && FramesOwed(c.frames).empty()) {
    FramesQueueScreen(c.frames, *screen);  // whole, after a drop
    SendOwed(c);
  }
}

// A sequence whose rest is held back is not cut short.
void SettleEscape(Console& c) {
  if (c.keysHeld.empty() && KeyDecoderAwaitingMore(c.keys) &&
      MonotonicMs() - c.lastKeyByteMs >= kEscapeWaitMs)
    KeyDecoderFlush(c.keys);
}

Console* ConsoleWithKey() {
  for (Console& c : Consoles()) {
    if (!c.attached) continue;
    if (KeyDecoderPeek(c.keys) == kNoKey) SettleEscape(c);
    if (KeyDecoderPeek(c.keys) != kNoKey) return &c;
  }
  return nullptr;
}

}  // namespace

void AttachedOpenSocket(std::string_view suffix) {
  if (listener.fd >= 0 || !ConsoleSocketWanted()) return;
  std::string dir = ConsoleRunDir();
  HostFailure failure;
  if (!PrepareRunDir(dir, failure)) {
    Diagnose("%s; no console socket", failure.why.c_str());
    return;
  }
  std::string path = ConsoleSocketPath(dir, suffix);
  if (path.empty()) {
    Diagnose("no console socket: the node's suffix names no file in %s", dir.c_str());
    return;
  }
  if (!ListenOnConsoleSocket(path, listener, failure)) {
    Diagnose("%s", failure.why.c_str());
    return;
  }
  std::memcpy(socketPath, path.c_str(), path.size() + 1);
  consolesEpoll = epoll_create1(EPOLL_CLOEXEC);
  if (consolesEpoll < 0) {
    AttachedRemoveSocketNow();
    close(listener.fd);
    listener.fd = -1;
    return;
  }
  Watch(EPOLL_CTL_ADD, listener.fd, EPOLLIN, kListenTag);
  listing.suffix = std::string(suffix);
}

void AttachedTellListing(std::string_view callerName, int16_t minutesLeft, NodeDoing doing) {
  if (listener.fd < 0) return;
  if (listing.callerName != callerName) listing.callerName = std::string(callerName);
  listing.minutesLeft = minutesLeft;
  listing.doing = doing;
}

void AttachedTellDoing(NodeDoing doing) { listing.doing = doing; }

void AttachedDrawFrom(const ScreenModel& model) { screen = &model; }

bool AttachedAny() { return attachedCount > 0; }

void AttachedDraw() {
  if (attachedCount == 0) return;
  for (Console& c : Consoles()) {
    if (!c.attached) continue;
    FramesQueueScreen(c.frames, *screen);
    SendOwed(c);
  }
}

int AttachedWaitFd() { return consolesEpoll; }

void AttachedAfterSleep(bool watched, short events) {
  if (watched && events != 0) AttachedServe();
}

void AttachedServe() {
  if (consolesEpoll < 0) return;
  epoll_event events[kMaxConsoles + 1];
  int n = epoll_wait(consolesEpoll, events, kMaxConsoles + 1, 0);
  for (int i = 0; i < n; ++i) {
    uint32_t tag = events[i].data.u32;
    if (tag == kListenTag) {
      AcceptConsoles();
      continue;
    }
    Console& c = slots[tag];
    if (c.fd >= 0 && (events[i].events & EPOLLOUT)) CaughtUp(c);
    if (c.fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadFromConsole(c);
  }
}

int64_t AttachedLastKeyMs() { return lastTypedMs; }

bool AttachedKeysWaiting() { return attachedCount > 0 && ConsoleWithKey() != nullptr; }

uint16_t AttachedKeyPeek() {
  if (attachedCount == 0) return kNoKey;
  Console* c = ConsoleWithKey();
  return c != nullptr ? KeyDecoderPeek(c->keys) : kNoKey;
}

uint16_t AttachedKeyTake() {
  if (attachedCount == 0) return kNoKey;
  Console* c = ConsoleWithKey();
  if (c == nullptr) return kNoKey;
  uint16_t key = KeyDecoderTake(c->keys);
  FeedHeldKeys(*c);
  return key;
}

int AttachedEscapeWaitMs() {
  int least = -1;
  if (attachedCount == 0) return least;
  for (const Console& c : Consoles()) {
    if (!c.attached || !KeyDecoderAwaitingMore(c.keys)) continue;
    int64_t left = kEscapeWaitMs - (MonotonicMs() - c.lastKeyByteMs);
    int ms = left > 0 ? static_cast<int>(left) : 0;
    if (least < 0 || ms < least) least = ms;
  }
  return least;
}

// A program that starts gets the bytes still held back, as it gets the
// local keyboard's bytes not yet read.
void AttachedKeysTo(std::string* sink) {
  programKeys = sink;
  if (sink == nullptr) return;
  for (Console& c : Consoles())
    if (c.attached) FeedHeldKeys(c);
}

void AttachedEnd(int exitCode) {
  if (listener.fd < 0) return;
  AttachedRemoveSocketNow();
  std::string code(1, static_cast<char>(exitCode & 0xFF));
  int64_t deadline = MonotonicMs() + kEndSendMs;
  for (Console& c : Consoles()) {
    if (!c.attached) continue;
    FramesQueueScreen(c.frames, *screen);
    FramesQueue(c.frames, kFrameEnd, code);
    SendOwed(c);
    // A console that has room again soon (poll(POLLOUT)) gets the rest;
    // none is waited for longer than the door's end allows.
    while (c.fd >= 0 && !FramesOwed(c.frames).empty()) {
      int64_t left = deadline - MonotonicMs();
      pollfd p = {c.fd, POLLOUT, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      SendOwed(c);
    }
  }
  for (Console& c : Consoles()) Drop(c);
  close(listener.fd);
  listener.fd = -1;
}

void AttachedRemoveSocketNow() { RemoveConsoleSocket(socketPath, listener); }
