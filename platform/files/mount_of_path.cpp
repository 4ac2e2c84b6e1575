// The mount that holds a path, from this process's own mount table.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/dos_files.h"
#include "platform/files/file_walk.h"
#include "platform/files/mount_table.h"

namespace {

// /proc/self/mountinfo has no size to read up to: read to its end.
bool ReadMountInfo(std::string& text, HostFailure& failure) {
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure.why = std::string("/proc/self/mountinfo: ") + std::strerror(errno);
    return false;
  }
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) failure.why = std::string("/proc/self/mountinfo: ") + std::strerror(errno);
      close(fd);
      return got == 0;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

// The path the system gives the walked file's descriptor (its link in
// /proc/self/fd): where it stands, every link resolved, with no name
// looked up again.
bool PathOfDescriptor(int fd, std::string& path) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return false;
  path.assign(target, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool MountOfPath(const std::string& path, MountEntry& entry, HostFailure& failure) {
  WalkedName w;
  int fd = -1;
  if (FileFailure err = WalkPath(path, w); err != 0 || !w.exists) {
    failure.why = path + ": " + (err != 0 ? FailureReason(err) : std::strerror(ENOENT));
    return false;
  }
  if (FileFailure err = WalkOpen(w, O_PATH, 0, fd); err != 0) {
    failure.why = path + ": " + FailureReason(err);
    return false;
  }
  std::string real, text;
  bool named = PathOfDescriptor(fd, real);
  close(fd);
  if (!named) {
    failure.why = path + ": where it stands can't be told";
    return false;
  }
  if (!ReadMountInfo(text, failure)) return false;
  std::vector<MountEntry> table = ParseMountInfo(text);
  if (MountHolding(table, real, true, major(w.st.st_dev), minor(w.st.st_dev), entry)) return true;
  failure.why = "no mount of the mount table holds " + real;
  return false;
}
