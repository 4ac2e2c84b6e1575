#pragma once
// The file system under the home, as the mount table tells it
// (/proc/self/mountinfo): nodes on several machines share one home only on
// a file system whose POSIX record locks (fcntl F_OFD_SETLK, F_SETLK) are
// shared between the machines, or the lists split.
#include <string>

#include "setup/setup_lines.h"
#include "platform/files/mount_table.h"

// Why the mount keeps its record locks to each machine ("mounted with
// nolock"...), or empty when it is not one that is known to.
std::string LocksKeptPerMachine(const MountEntry& mount);
// A file system whose files other machines may share: NFS, CephFS,
// GlusterFS, SMB, or any FUSE file system.
bool MayBeShared(const MountEntry& mount);

// A warning for a home on a file system whose locks are known not to be
// shared between machines; a note naming the file system, and the probe
// that proves its locks, for one other machines may share.
void CheckLocksShared(SetupLines& lines, const std::string& home);
