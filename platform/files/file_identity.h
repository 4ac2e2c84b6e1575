#pragma once
// Which file a name or a descriptor stands for: two names of one file, or
// a descriptor and a name of it, give the same identity.
#include <cstdint>
#include <string>

#include "platform/files/host_failure.h"

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file at `path` itself (a symbolic link is not followed); false when
// it can't be looked at.
bool IdentityAt(const std::string& path, FileIdentity& identity, HostFailure& failure);
