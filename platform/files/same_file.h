#pragma once
// Whether two names or descriptors stand for the same file: the same
// device and inode, however many names or numbers reach it. Two names of
// one file, or a descriptor and a name of it, give the same identity.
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
// True when descriptors `a` and `b` are the same file (socat and inetd give
// a program its connection as stdin and stdout, which fd:3 may name once
// more).
bool SameFile(int a, int b);
// True when they are the same file, or the same terminal device however
// each was opened.
bool SameFileOrTerminal(int a, int b);
