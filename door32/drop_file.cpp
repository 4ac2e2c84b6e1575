#include "door32/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Regular(const struct stat& st, std::string& why) {
  if (S_ISREG(st.st_mode)) return true;
  why = "is not a regular file";
  return false;
}

}  // namespace

bool ReadDropFile(const char* path, std::string& text, std::string& why) {
  // Looked at before it is opened, so no device is opened at all; looked
  // at again once open, in case it was swapped meanwhile.
  struct stat st;
  if (stat(path, &st) != 0) {
    why = strerror(errno);
    return false;
  }
  if (!Regular(st, why)) return false;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = strerror(errno);
    return false;
  }
  bool ok = fstat(fd, &st) == 0 && Regular(st, why);
  text.clear();
  char buffer[8192];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read: ") + strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(n) > kDropFileLimit) {
      why = "is longer than 64 KiB";
      ok = false;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return ok;
}
