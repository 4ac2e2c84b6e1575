/*
 * Both loops go on until `n` reaches 0, since one system call may move fewer bytes than asked.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* bytes, size_t n) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int CopyInSystem(int fromFd, off_t at, int toFd, size_t n) {
  bool copied = false;
  while (n > 0) {
    ssize_t w = copy_file_range(fromFd, &at, toFd, nullptr, n, 0);
    if (w < 0 && errno == EINTR) continue;
    // Only before the first copied byte: once a part is written, kCopyNotHere would be untrue, and
    // a caller starting over would write that part twice.
    if (w < 0 && !copied &&
        (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS ||
         errno == EBADF))
      return kCopyNotHere;
    if (w < 0) return errno;
    if (w == 0) return EIO;  // the file ended before
    copied = true;
    n -= static_cast<size_t>(w);
  }
  return 0;
}
