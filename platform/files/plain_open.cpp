#include "platform/files/plain_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file_failure.h"
#include "platform/files/file_walk.h"

namespace {

// Gives the errno of a failure in `err`.
bool Open(const std::string& path, int flags, int& fd, int& err, std::string& why) {
  fd = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
  err = fd < 0 ? errno : 0;
  if (fd >= 0) return true;
  why = std::strerror(err);
  return false;
}

}  // namespace

bool OpenToReadAtOnce(const std::string& path, int& fd, std::string& why) {
  int err = 0;
  return Open(path, O_RDONLY | O_NONBLOCK, fd, err, why);
}

bool OpenToReadNoLink(const std::string& path, int& fd, HostFailure& failure) {
  int err = 0;
  if (Open(path, O_RDONLY | O_NOFOLLOW, fd, err, failure.why)) return true;
  failure = HostFailureOf(err);
  return false;
}

bool OpenToWriteAtOnce(const std::string& path, int& fd, std::string& why) {
  int err = 0;
  return Open(path, O_WRONLY | O_NONBLOCK, fd, err, why);
}

bool OpenLineToHandOver(const std::string& path, int& fd, std::string& why) {
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (isatty(fd)) return true;
  close(fd);
  fd = -1;
  why = "not a terminal";
  return false;
}

bool OpenRegularToRead(const std::string& path, int& fd, std::string& why) {
  fd = -1;
  WalkedName w;
  int err = WalkPath(path, w);
  if (err == 0 && !w.exists) err = FileFailed(kDosFileNotFound, ENOENT);
  if (err == 0 && !S_ISREG(w.st.st_mode)) {
    why = "is not a regular file";
    return false;
  }
  if (err == 0) err = WalkOpen(w, O_RDONLY, 0, fd);
  if (err != 0) {
    why = FailureReason(err);
    return false;
  }
  if (S_ISREG(w.st.st_mode)) return true;
  close(fd);
  fd = -1;
  why = "is not a regular file";
  return false;
}
