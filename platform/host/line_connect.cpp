// Connecting to the BBS's bridge: every address of the name in turn, each
// a SOCK_NONBLOCK connect awaited no longer than what is left of the
// limit. A refused connection (ECONNREFUSED) or one not made in time is a
// line that could not be opened.
#include "platform/host/line_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/machine_clock.h"

namespace {

const char* kTooSlow = "no connection within 5 seconds";
// The caller's `giveUp` (the door: a hang-up signal, SIGHUP or SIGTERM)
// ends the wait at once, as every wait.
const char* kHungUp = "a hang-up signal came first";

// Waits with poll(POLLOUT) for a non-blocking connect(2) to end: 0, or the
// errno it ended with (getsockopt(SO_ERROR)).
int AwaitConnect(int fd, int64_t deadline, bool (*giveUp)()) {
  for (;;) {
    int64_t left = deadline - MonotonicClockMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p = {fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR && !giveUp()) continue;
    if (r <= 0) return r == 0 ? ETIMEDOUT : errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

// Why a connect that ended with `error` made no line.
std::string ConnectFailure(int error) { return error == ETIMEDOUT ? kTooSlow : strerror(error); }

// One address: gives the connected socket, or false with the reason.
bool ConnectTo(const addrinfo* a, int64_t deadline, bool (*giveUp)(), int& fd,
               HostFailure& failure) {
  int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (s < 0) {
    failure.why = ConnectFailure(errno);
    return false;
  }
  int error = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS) error = AwaitConnect(s, deadline, giveUp);
  if (error != 0) {
    close(s);
    failure.why = ConnectFailure(error);
    return false;
  }
  // Echoes are small writes: with TCP_NODELAY they leave at once, not
  // behind an ACK.
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fd = s;
  return true;
}

// Looks the name up within the limit too (getaddrinfo_a(GAI_NOWAIT), awaited
// with gai_suspend): the resolver's own time-outs are longer. A lookup still
// under way at the limit is left to end by itself after gai_cancel (its
// request is kept for it), and the door goes on without a line.
int LookUp(const LineName& name, int64_t deadline, bool (*giveUp)(), addrinfo*& found) {
  static addrinfo hints;
  static gaicb request;
  static std::string host, port;  // read by the lookup for as long as it runs
  host = name.host;
  port = name.port;
  hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  request = {};
  request.ar_name = host.c_str();
  request.ar_service = port.c_str();
  request.ar_request = &hints;
  gaicb* requests[] = {&request};
  int started = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
  if (started != 0) return started;
  for (;;) {
    int64_t left = deadline - MonotonicClockMs();
    if (left <= 0) break;
    timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    int r = gai_suspend(requests, 1, &wait);
    if (r == 0 || r == EAI_ALLDONE) break;
    if ((r != EAI_INTR && r != EAI_AGAIN) || giveUp()) break;
  }
  int result = gai_error(&request);
  if (result == EAI_INPROGRESS) {
    gai_cancel(&request);
    return EAI_AGAIN;
  }
  found = request.ar_result;
  return result;
}

bool ConnectTcp(const LineName& name, int64_t deadline, bool (*giveUp)(), int& fd,
                HostFailure& failure) {
  addrinfo* found = nullptr;
  int lookup = LookUp(name, deadline, giveUp, found);
  if (lookup == EAI_AGAIN && (MonotonicClockMs() >= deadline || giveUp())) {
    failure.why = name.host + ": " + (giveUp() ? kHungUp : kTooSlow);
    return false;
  }
  if (lookup != 0) {
    failure.why = name.host + ": " + gai_strerror(lookup);
    return false;
  }
  bool connected = false;
  failure.why = kTooSlow;  // no address was tried in time
  for (const addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    if (MonotonicClockMs() >= deadline || giveUp()) break;
    connected = ConnectTo(a, deadline, giveUp, fd, failure);
  }
  freeaddrinfo(found);
  if (!connected && giveUp()) failure.why = kHungUp;
  return connected;
}

// A Unix socket whose listener has no room in its queue says so at once
// (connect(2) gives EAGAIN); it is asked again until the limit.
bool ConnectUnix(const LineName& name, int64_t deadline, bool (*giveUp)(), int& fd,
                 HostFailure& failure) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (name.path.size() >= sizeof address.sun_path) {
    failure.why = "the socket path is too long";
    return false;
  }
  std::memcpy(address.sun_path, name.path.data(), name.path.size());
  constexpr int kRetryMs = 20;
  for (;;) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
      failure = HostFailureOf(errno);
      return false;
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      fd = s;
      return true;
    }
    int error = errno;
    close(s);
    if (error != EAGAIN && error != EINTR) {
      failure = HostFailureOf(error);
      return false;
    }
    if (MonotonicClockMs() + kRetryMs > deadline || giveUp()) {
      failure.why = giveUp() ? kHungUp : kTooSlow;
      return false;
    }
    SleepMs(kRetryMs);
  }
}

}  // namespace

bool ConnectLine(const LineName& name, bool (*giveUp)(), int& fd, HostFailure& failure) {
  int64_t deadline = MonotonicClockMs() + kConnectLimitMs;
  if (name.form == LineForm::Tcp) return ConnectTcp(name, deadline, giveUp, fd, failure);
  if (name.form == LineForm::Unix) return ConnectUnix(name, deadline, giveUp, fd, failure);
  failure.why = "not a line to connect to";
  return false;
}
