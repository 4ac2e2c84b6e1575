/*
 * Reads device and inode with lstat; on failure `identity` is left as it was and `failure` is
 * filled from errno.
 */
#include "platform/files/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

bool IdentityAt(const std::string& path, FileIdentity& identity, HostFailure& failure) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}
