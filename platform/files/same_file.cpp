/*
 * Compares files by the device and inode that stat gives, not by name or descriptor number;
 * descriptors that can't be looked at count as different.
 */
#include "platform/files/same_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

bool IdentityAt(const std::string& path, FileIdentity& identity, HostFailure& failure) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  identity = IdentityOf(st);
  return true;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && IdentityOf(sa) == IdentityOf(sb);
}

bool SameFileOrTerminal(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // One device can be reached through separate nodes with their own inodes, so the device behind
  // the node is compared.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return IdentityOf(sa) == IdentityOf(sb);
}
