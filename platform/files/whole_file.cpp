#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/dos_files.h"
#include "platform/files/write_all.h"

namespace {

// Walks `path` for a set-up step: false with the reason when the walk
// fails (a missing directory, a link another user may have planted).
bool WalkFor(const std::string& path, WalkedName& w, HostFailure& failure) {
  FileFailure walk = WalkPath(path, w);
  if (walk == 0) return true;
  failure = HostFailureOfFile(walk);
  return false;
}

}  // namespace

bool CreateWhole(const std::string& path, std::string_view bytes, HostFailure& failure) {
  WalkedName w;
  if (!WalkFor(path, w, failure)) return false;
  int fd = openat(w.dir, w.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
  if (fd < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  FileFailure err = WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return true;
  unlinkat(w.dir, w.name.c_str(), 0);
  failure = HostFailureOf(err);
  return false;
}

bool CreateLinkTarget(const std::string& path, HostFailure& failure) {
  WalkedName w;  // the walk follows the link (if its rules let it) to its target
  failure = HostFailure{};
  int fd = -1;
  if (!WalkFor(path, w, failure) ||
      (fd = openat(w.dir, w.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   0666)) < 0) {
    if (failure.why.empty()) failure = HostFailureOf(errno);
    return false;
  }
  close(fd);
  return true;
}

bool ReplaceWhole(WalkedName& w, const void* bytes, size_t size, unsigned addedMode,
                  HostFailure& failure) {
  std::string temporary = w.name + ".new" + std::to_string(getpid());
  std::string shown = w.path.substr(0, w.path.size() - w.name.size()) + temporary;
  int fd = openat(w.dir, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    failure = HostFailureAt(shown, errno);
    return false;
  }
  mode_t mode = addedMode;
  if (w.exists && S_ISREG(w.st.st_mode)) mode |= w.st.st_mode & 0777;
  fchmod(fd, mode);
  // After a short write the next one tells why (a file size limit, a full
  // disk).
  bool written = WriteAll(fd, bytes, size);
  int writeErrno = errno;
  if (close(fd) != 0 && written) {
    written = false;
    writeErrno = errno;
  }
  if (!written || renameat(w.dir, temporary.c_str(), w.dir, w.name.c_str()) != 0) {
    failure = HostFailureAt(w.path, written ? errno : writeErrno);
    unlinkat(w.dir, temporary.c_str(), 0);
    return false;
  }
  return true;
}

bool ReadFileStart(const std::string& path, void* buffer, size_t size, size_t& got) {
  WalkedName w;
  int fd = -1;
  if (WalkPath(path, w) != 0 || !w.exists || WalkOpen(w, O_RDONLY, 0, fd) != 0) return false;
  long read = S_ISREG(w.st.st_mode) ? DosReadUpTo(fd, buffer, size) : -1;
  close(fd);
  got = read < 0 ? 0 : static_cast<size_t>(read);
  return read >= 0;
}
