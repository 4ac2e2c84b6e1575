#include "platform/host/board_probe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/host/machine_clock.h"
#include "platform/host/board_banner.h"

namespace {

// Names resolved at once: getaddrinfo blocks, so a few run side by side,
// each on a thread of its own.
constexpr int kResolvers = 8;
// Targets resolved ahead of their connections: what is held of the
// resolver's answers stays bounded however long the list.
constexpr size_t kResolvedAhead = 1024;
// A name's first addresses, tried in turn.
constexpr size_t kAddressesTried = 4;

struct Resolved {
  bool found = false;
  bool internal = false;
  size_t count = 0;
  sockaddr_storage addresses[kAddressesTried];
  socklen_t lengths[kAddressesTried];
};

void Resolve(const ProbeTarget& target, Resolved& r) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string port = std::to_string(target.port);
  if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &list) != 0) return;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const uint8_t* bytes;
    if (a->ai_family == AF_INET)
      bytes = reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    else if (a->ai_family == AF_INET6)
      bytes = reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr.s6_addr;
    else
      continue;
    r.found = true;
    r.internal |= IsInternalAddress(a->ai_family, bytes);
    if (r.count == kAddressesTried || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    std::memcpy(&r.addresses[r.count], a->ai_addr, a->ai_addrlen);
    r.lengths[r.count++] = a->ai_addrlen;
  }
  freeaddrinfo(list);
}

// The targets from `first` to `end`, resolved; index 0 is `first`.
std::vector<Resolved> ResolveRange(const std::vector<ProbeTarget>& targets, size_t first,
                                   size_t end) {
  std::vector<Resolved> resolved(end - first);
  std::atomic<size_t> next{first};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < end;) Resolve(targets[i], resolved[i - first]);
  };
  std::vector<std::thread> threads;
  size_t count = std::min<size_t>(kResolvers, end - first);
  for (size_t i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return resolved;
}

enum class Stage : uint8_t { Connecting, Reading };

struct Attempt {
  int fd = -1;
  size_t target = 0;
  size_t address = 0;
  Stage stage = Stage::Connecting;
  int64_t deadline = 0;
  bool gotByte = false;
  BoardBanner banner;
};

struct Run {
  const std::vector<ProbeTarget>& targets;
  const ProbeSettings& settings;
  std::vector<Resolved> resolved;  // of the targets from resolvedFirst on
  size_t resolvedFirst = 0;
  std::vector<ProbeResult> results;
  std::vector<Attempt> active;
  size_t done = 0;
};

void Finish(Run& run, size_t target, ProbeOutcome outcome, std::string firstLine = {}) {
  run.results[target] = {outcome, std::move(firstLine)};
  ++run.done;
  if (run.settings.progress != nullptr) run.settings.progress(run.done, run.targets.size());
}

// Connects to the attempt's next address (a SOCK_NONBLOCK connect; on
// EINPROGRESS the poll waits for POLLOUT, then SO_ERROR tells); false
// when none is left (the target is finished then, as refused).
bool Connect(Run& run, Attempt& a) {
  const Resolved& r = run.resolved[a.target - run.resolvedFirst];
  for (; a.address < r.count; ++a.address) {
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&r.addresses[a.address]);
    a.fd = socket(to->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (a.fd < 0) continue;
    a.deadline = MonotonicClockMs() + run.settings.timeoutMs;
    if (connect(a.fd, to, r.lengths[a.address]) == 0) {
      a.stage = Stage::Reading;
      return true;
    }
    if (errno == EINPROGRESS) {
      a.stage = Stage::Connecting;
      return true;
    }
    close(a.fd);
    a.fd = -1;
  }
  Finish(run, a.target, ProbeOutcome::Refused);
  return false;
}

// Starts the next target; false when it was finished at once.
bool Start(Run& run, size_t target, Attempt& a) {
  const Resolved& r = run.resolved[target - run.resolvedFirst];
  if (!r.found) {
    Finish(run, target, ProbeOutcome::NoSuchHost);
    return false;
  }
  if (r.internal && !run.settings.allowPrivate) {
    Finish(run, target, ProbeOutcome::Private);
    return false;
  }
  a = Attempt{};
  a.target = target;
  return Connect(run, a);
}

// Ends the attempt; gives false when it is finished, true when it goes on.
bool TimedOut(Run& run, Attempt& a) {
  close(a.fd);
  a.fd = -1;
  ProbeOutcome outcome = a.gotByte ? ProbeOutcome::Answered : ProbeOutcome::NoAnswer;
  Finish(run, a.target, outcome, a.banner.line);
  return false;
}

bool ConnectDone(Run& run, Attempt& a) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error == 0) {
    a.stage = Stage::Reading;
    a.deadline = MonotonicClockMs() + run.settings.timeoutMs;
    return true;
  }
  close(a.fd);
  a.fd = -1;
  ++a.address;
  return Connect(run, a);
}

bool ReadSome(Run& run, Attempt& a) {
  uint8_t buf[4096];
  ssize_t n = read(a.fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n > 0) {
    a.gotByte = true;
    std::string replies;
    FeedBanner(a.banner, buf, static_cast<size_t>(n), replies);
    // Refusals that do not fit into the socket now are dropped
    // (MSG_DONTWAIT): the listing never waits on a board.
    if (!replies.empty()) (void)send(a.fd, replies.data(), replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (!a.banner.done) return true;
  }
  close(a.fd);
  a.fd = -1;
  ProbeOutcome outcome = a.gotByte ? ProbeOutcome::Answered
                                   : (n < 0 ? ProbeOutcome::Refused : ProbeOutcome::NoAnswer);
  Finish(run, a.target, outcome, a.banner.line);
  return false;
}

// One poll over every active attempt (POLLOUT while it connects, POLLIN
// while it reads); gives each its event or time-out.
void Step(Run& run) {
  std::vector<pollfd> fds(run.active.size());
  int64_t now = MonotonicClockMs();
  int64_t wait = run.settings.timeoutMs;
  for (size_t i = 0; i < run.active.size(); ++i) {
    const Attempt& a = run.active[i];
    fds[i] = {a.fd, static_cast<short>(a.stage == Stage::Connecting ? POLLOUT : POLLIN), 0};
    wait = std::min(wait, std::max<int64_t>(0, a.deadline - now));
  }
  int ready = poll(fds.data(), fds.size(), static_cast<int>(wait));
  if (ready < 0 && errno != EINTR) ready = 0;
  now = MonotonicClockMs();
  std::vector<Attempt> kept;
  kept.reserve(run.active.size());
  for (size_t i = 0; i < run.active.size(); ++i) {
    Attempt& a = run.active[i];
    bool goesOn;
    if (fds[i].revents != 0) {
      goesOn = a.stage == Stage::Connecting ? ConnectDone(run, a) : ReadSome(run, a);
    } else if (now >= a.deadline) {
      goesOn = TimedOut(run, a);
    } else {
      goesOn = true;
    }
    if (goesOn) kept.push_back(std::move(a));
  }
  run.active = std::move(kept);
}

}  // namespace

std::vector<ProbeResult> ProbeBoards(const std::vector<ProbeTarget>& targets,
                                     const ProbeSettings& settings) {
  Run run{targets, settings, {}, 0, std::vector<ProbeResult>(targets.size()), {}};
  size_t jobs = static_cast<size_t>(std::max(1, settings.jobs));
  // A batch of names is resolved, then its boards tried, then the next.
  for (size_t first = 0; first < targets.size(); first += kResolvedAhead) {
    size_t end = std::min(targets.size(), first + kResolvedAhead);
    run.resolved = ResolveRange(targets, first, end);
    run.resolvedFirst = first;
    size_t next = first;
    while (next < end || !run.active.empty()) {
      while (run.active.size() < jobs && next < end) {
        Attempt a;
        if (Start(run, next++, a)) run.active.push_back(std::move(a));
      }
      if (!run.active.empty()) Step(run);
    }
  }
  return run.results;
}

bool IsInternalAddress(int family, const uint8_t* b) {
  if (family == AF_INET) {
    return b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) ||
           (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168) ||
           (b[0] == 100 && (b[1] & 0xc0) == 64) || b[0] >= 224;
  }
  static const uint8_t kZero[16] = {};
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, kMapped, 12) == 0) return IsInternalAddress(AF_INET, b + 12);
  bool loopbackOrNone = std::memcmp(b, kZero, 15) == 0 && b[15] <= 1;
  return loopbackOrNone || b[0] == 0xff || (b[0] & 0xfe) == 0xfc ||
         (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) || (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0);
}

bool ErrorsOnTerminal() { return isatty(STDERR_FILENO) == 1; }
