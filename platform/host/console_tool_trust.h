#pragma once
// What dialroll-console trusts before it shows a node or sends it a key.
// Another user may create a run directory under the name of the BBS's user
// before its first door and listen there: the console tool uses a directory only
// when its owner is the user its name gives and nobody else may use it,
// and a node only when its process runs as that owner.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/files/host_failure.h"

// Root's console tool given DIALROLL_RUN_DIR takes the directory's owner.
constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

// The uid in /tmp/dialroll-<uid> or /run/user/<uid>/dialroll (written as
// a door writes it: decimal, no leading zero); false for any other name.
bool UidOfRunDirName(const std::string& dir, uid_t& uid);
// Every user's run directories that are there, for root's console tool: each
// /run/user/<uid>/dialroll and /tmp/dialroll-<uid>, by uid.
std::vector<std::string> EveryUsersRunDirs();
// The owner `dir` must have for this console tool: its own user; for root the
// uid the name gives (its own for any other name), and with
// DIALROLL_RUN_DIR kAnyOwner.
uid_t RunDirOwnerWanted(const std::string& dir);
// True when the console tool may use `dir`: a directory (no symbolic link)
// with no group or other permission bits, owned by `owner` (any owner for
// kAnyOwner). `owner` is then the directory's owner. Else false with the
// reason, in words for the sysop.
bool ConsoleTrustsRunDir(const std::string& dir, uid_t& owner, HostFailure& failure);
// The user and the process id of the process that listens on the
// connected socket `fd`, as the kernel gives them (SO_PEERCRED), whatever
// the node says of itself; false when they can't be told.
bool ListenerOf(int fd, uid_t& uid, pid_t& pid);
