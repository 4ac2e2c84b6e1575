// The mount that holds a path, from this process's own mount table.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/host_paths.h"
#include "platform/files/mount_table.h"

namespace {

// /proc/self/mountinfo has no size to read up to: read to its end.
bool ReadMountInfo(std::string& text, std::string& why) {
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("/proc/self/mountinfo: ") + std::strerror(errno);
    return false;
  }
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) why = std::string("/proc/self/mountinfo: ") + std::strerror(errno);
      close(fd);
      return got == 0;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

bool MountOfPath(const std::string& path, MountEntry& entry, std::string& why) {
  std::string real, text;
  if (!RealPath(path, real, why)) return false;
  struct stat st;
  bool haveDevice = stat(real.c_str(), &st) == 0;
  if (!ReadMountInfo(text, why)) return false;
  std::vector<MountEntry> table = ParseMountInfo(text);
  if (MountHolding(table, real, haveDevice, haveDevice ? major(st.st_dev) : 0,
                   haveDevice ? minor(st.st_dev) : 0, entry))
    return true;
  why = "no mount of the mount table holds " + real;
  return false;
}
