#include "platform/files/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool IdentityAt(const std::string& path, FileIdentity& identity, bool& missing,
                std::string& why) {
  struct stat st;
  missing = false;
  if (lstat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT;
    why = std::strerror(errno);
    return false;
  }
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}
