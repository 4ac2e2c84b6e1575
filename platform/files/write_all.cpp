/*
 * Repeats write until the whole run is taken, moving past what each call accepted.
 */
#include "platform/files/write_all.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* bytes, size_t n) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero bytes taken counts as failure, or the loop might not end.
    if (w <= 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

