#pragma once
// Which file a name or a descriptor stands for: two names of one file, or
// a descriptor and a name of it, give the same identity.
#include <cstdint>
#include <string>

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file at `path` itself (a symbolic link is not followed). False when
// it can't be looked at: `missing` when nothing has that name, else the
// system's words in `why`.
bool IdentityAt(const std::string& path, FileIdentity& identity, bool& missing,
                std::string& why);
