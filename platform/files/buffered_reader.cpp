/*
 * Refills a caller's buffer and moves the window's offsets along with the bytes, so that bufAt
 * plus an index still names the same place in the file.
 */
#include "platform/files/buffered_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

int ReadNextBlock(int fd, uint8_t* buf, ReadWindow& w) {
  size_t taken = w.start;
  if (taken > 0) std::memmove(buf, buf + taken, w.held - taken);
  w.bufAt += static_cast<off_t>(taken);
  w.held -= taken;
  w.used = w.used > taken ? w.used - taken : 0;
  w.start = 0;
  ssize_t n;
  do {
    // With start at 0 and the buffer full this asks for 0 bytes, and the 0 it gives would pass for
    // the file's end.
    n = read(fd, buf + w.held, kTextBufferSize - w.held);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  if (n == 0) w.fileEnd = true;
  size_t from = w.held;
  w.held += static_cast<size_t>(n);
  if (w.markSeen) return 0;
  const void* mark = std::memchr(buf + from, kCtrlZ, static_cast<size_t>(n));
  w.markSeen = mark != nullptr;
  w.used = w.markSeen ? static_cast<size_t>(static_cast<const uint8_t*>(mark) - buf) : w.held;
  return 0;
}
