/*
 * Takes or probes a write lock over a whole file, never waiting for it.
 */
#include "platform/files/process_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// l_start and l_len stay 0, which covers every byte however far the file grows.
struct flock Whole() {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

}  // namespace

bool TakeProcessLock(int fd, bool& taken, HostFailure& failure) {
  struct flock whole = Whole();
  taken = fcntl(fd, F_SETLK, &whole) == 0;
  // POSIX allows either errno for a lock held elsewhere.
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
  // F_GETLK overwrites `whole` with a conflicting lock, or sets only its type to F_UNLCK.
  free = whole.l_type == F_UNLCK;
  return true;
}
