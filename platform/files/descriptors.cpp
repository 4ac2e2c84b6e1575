#include "platform/files/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool StreamSocket(int fd) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

// A stream with a peer (getpeername): a listening socket is no caller's.
bool HasPeer(int fd) {
  sockaddr_storage peer;
  socklen_t peerLength = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

// What is left of the waits for pipes and devices, over all writes.
long budgetLeftMs = kPipeWaitBudgetMs;

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits (poll(POLLOUT)) until `fd` takes bytes again, within the stall
// limit and what is left of the budget; false with errno ETIMEDOUT when it
// does not.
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

// Writes all `n` bytes (write), again after EINTR and short writes; with
// `waitWhenFull`, a descriptor that takes nothing now (EAGAIN) is waited
// for (WaitWritable).
bool WriteWhole(int fd, const void* bytes, size_t n, bool waitWhenFull) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && waitWhenFull) {
      if (!WaitWritable(fd)) return false;
      continue;
    }
    if (w <= 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A write lock on the whole file, for F_SETLK and F_GETLK.
struct flock Whole() {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

}  // namespace

bool IdentityAt(const std::string& path, FileIdentity& identity, HostFailure& failure) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  identity = IdentityOf(st);
  return true;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && IdentityOf(sa) == IdentityOf(sb);
}

bool SameFileOrTerminal(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return IdentityOf(sa) == IdentityOf(sb);
}

DescriptorFacts LookAtDescriptor(int fd) {
  DescriptorFacts facts;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    facts.why = std::strerror(errno);
    return facts;
  }
  facts.open = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.socket = S_ISSOCK(st.st_mode);
  facts.file = IdentityOf(st);
  facts.stream = facts.socket && StreamSocket(fd);
  facts.connectedStream = facts.stream && HasPeer(fd);
  return facts;
}

bool IsTerminal(int fd) { return isatty(fd); }

void CloseDescriptor(int fd) { close(fd); }

bool DuplicateDescriptor(int fd, int& copy, HostFailure& failure) {
  copy = dup(fd);
  if (copy >= 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

void KeepOpenAcrossExec(int fd) { fcntl(fd, F_SETFD, 0); }

bool ReadSome(int fd, void* bytes, size_t size, StreamRead& read, HostFailure& failure) {
  read = StreamRead{};
  ssize_t n = ::read(fd, bytes, size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  read.got = static_cast<size_t>(n);
  read.ended = n == 0;
  return true;
}

bool WriteAll(int fd, const void* bytes, size_t n) {
  return WriteWhole(fd, bytes, n, false);
}

bool WriteAllToFile(int fd, const void* bytes, size_t n) {
  return WriteWhole(fd, bytes, n, true);
}

bool TakeProcessLock(int fd, bool& taken, HostFailure& failure) {
  struct flock whole = Whole();
  taken = fcntl(fd, F_SETLK, &whole) == 0;
  if (taken || errno == EAGAIN || errno == EACCES) return true;
  failure = HostFailureOf(errno);
  return false;
}

bool ProcessLockFree(int fd, bool& free, HostFailure& failure) {
  struct flock whole = Whole();
  free = false;
  if (fcntl(fd, F_GETLK, &whole) != 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  free = whole.l_type == F_UNLCK;
  return true;
}
