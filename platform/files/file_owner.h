#pragma once
// Who owns a file and who else may write it, and root's way of giving a
// file to a user without being led astray by links another user planted.
// Every path is walked on descriptors (file_walk.h): a link another user
// may have planted is not followed, and what a function answers is judged
// on the one lookup of its walk.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/files/host_failure.h"

struct PathFacts {
  bool found = false;  // the path is there; else `failure` says why not
  HostFailure failure;
  bool directory = false;
  bool regular = false;
  bool link = false;  // a symbolic link itself (LookAtItself only)
  uid_t owner = 0;
  gid_t group = 0;
  unsigned mode = 0;  // the permission bits, sticky bit included
};
// Bits of PathFacts::mode.
constexpr unsigned kGroupMayWrite = 0020;
constexpr unsigned kOthersMayWrite = 0002;
constexpr unsigned kStickyBit = 01000;

// What is at `path`, a symbolic link followed.
PathFacts LookAt(const std::string& path);
// What `path` itself is: a symbolic link at its end is not followed.
PathFacts LookAtItself(const std::string& path);
// True when `path` itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);
// True when `path` is a directory, a symbolic link followed.
bool IsDirectory(const std::string& path);
// True when `path` is a symbolic link whose target is not there yet.
bool IsLinkToNothing(const std::string& path);
// The names in a directory (without . and ..), in the directory's order;
// empty when it can't be read.
std::vector<std::string> DirectoryNames(const std::string& dir);
// True when this user may create and remove names in the directory.
bool MayWriteInDirectory(const std::string& path);
// True when this user may run the program at `path`.
bool MayRun(const std::string& path);
// True when this user may read and write the file at `path`.
bool MayReadAndWrite(const std::string& path);
// Makes the directory (permissions 0777 less the umask).
bool MakeDirectory(const std::string& path, HostFailure& failure);

enum class GiveResult {
  kGiven,          // it belonged to someone else and is now the user's
  kAlreadyTheirs,  // the user owns it: nothing changed
  kMissing,
  kUntrustedLink,  // a symbolic link on the way that root did not make
  kHardLinked,     // a file with other names, maybe outside the home
  kNotAFile,       // neither a regular file nor a directory
  kFailed,         // `failure` says why
};

// Gives the file or directory at the absolute `path` to `uid` and `gid`,
// unless `uid` owns it already; `formerOwner` is whom it belonged to. A
// symbolic link on the way is followed only when root owns it: a link of
// any other user could point anywhere, even at the system's own files.
GiveResult GiveToUser(const std::string& path, uid_t uid, gid_t gid,
                      uid_t& formerOwner, HostFailure& failure);
