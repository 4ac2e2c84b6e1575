/*
 * Opens host paths in two ways: devices directly by their path, regular files through the
 * descriptor walk with a check on each side of the open. The caller owns the descriptor it gets,
 * which is -1 after a failure.
 */
#include "platform/files/plain_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file_failure.h"
#include "platform/files/file_walk.h"

namespace {

bool Open(const std::string& path, int flags, int& fd, HostFailure& failure) {
  fd = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

}  // namespace

bool OpenToWriteAtOnce(const std::string& path, int& fd, HostFailure& failure) {
  return Open(path, O_WRONLY | O_NONBLOCK, fd, failure);
}

bool OpenLineToHandOver(const std::string& path, int& fd, HostFailure& failure) {
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  // Whether it is a terminal can only be asked of an open descriptor, so anything else is closed
  // again here.
  if (isatty(fd)) return true;
  close(fd);
  fd = -1;
  failure.why = "not a terminal";
  return false;
}

bool OpenRegularToRead(const std::string& path, int& fd, HostFailure& failure) {
  fd = -1;
  WalkedName w;
  FileFailure err = WalkPath(path, w);
  // The walk counts a missing last part as success, so it is made an error before `w.st` is looked
  // at.
  if (err == 0 && !w.exists) err = FileFailed(kDosFileNotFound, ENOENT);
  if (err == 0 && !S_ISREG(w.st.st_mode)) {
    failure.why = "is not a regular file";
    return false;
  }
  if (err == 0) err = WalkOpen(w, O_RDONLY, 0, fd);
  if (err != 0) {
    failure.why = FailureReason(err);
    return false;
  }
  // WalkOpen has refilled `w.st` from the descriptor, so this judges the file really opened, even
  // if the name changed hands after the first check.
  if (S_ISREG(w.st.st_mode)) return true;
  close(fd);
  fd = -1;
  failure.why = "is not a regular file";
  return false;
}
