#pragma once
// A small tmpfs of a test's own, mounted for the test and gone after it
// (root only: mounted() tells).
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "e2e/door_process.h"

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    mkdir(dir_.c_str(), 0755);
    mounted_ = geteuid() == 0 &&
               mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    rmdir(dir_.c_str());
  }
  bool mounted() const { return mounted_; }
  // Fills the disk until `bytes` stay free.
  void LeaveFree(long bytes) {
    struct statvfs vfs;
    if (statvfs(dir_.c_str(), &vfs) != 0) return;
    long free = static_cast<long>(vfs.f_bavail * vfs.f_frsize);
    if (free > bytes) WriteFile(dir_ + "/filler", std::string(free - bytes, 'f'));
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};
