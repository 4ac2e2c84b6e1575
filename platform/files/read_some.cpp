/*
 * Makes one read call and sorts its result into bytes, nothing yet, end of input or failure.
 */
#include "platform/files/read_some.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool ReadSome(int fd, void* bytes, size_t size, StreamRead& read, HostFailure& failure) {
  read = StreamRead{};
  ssize_t n = ::read(fd, bytes, size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  read.got = static_cast<size_t>(n);
  // Asking for 0 bytes would also count as ended.
  read.ended = n == 0;
  return true;
}
