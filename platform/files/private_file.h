#pragma once
// The home's files that only the nodes use: the lock of the lists and the
// journal of an append. They give others no permission at all (0600, or
// 0660 when the lists are shared by a group), are never reached through a
// symbolic link, and are trusted only when their owner is the door's user,
// root or the plain list's owner (or, for group-shared lists, their group
// is the list's): another user can't plant one to hold the nodes up or to
// make a door append a row. Every operation gives 0 or a DOS error number
// (5 for a file refused by these rules).
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_failure.h"

// Who shares the lists, from the plain list's owner, group and mode (a
// list that is a link another user may have planted gives 5).
struct ListSharing {
  uid_t owner = 0;
  gid_t group = 0;
  bool groupWrites = false;  // the plain list is group-writable
};
FileFailure ListSharingOf(std::string_view plainListName, ListSharing& sharing);

// Opens the lock file for reading and writing, creating it when missing.
FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd);
// The same, and gives a descriptor of the directory it stands in (`dirFd`,
// to close), on which the other private files beside it are reached by
// their own names without another walk.
FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd,
                            int& dirFd);
// A descriptor of the directory of `dosName` (walked as the lock's), and
// the name it has there.
FileFailure PrivateOpenDirectory(std::string_view dosName, int& dirFd, std::string& name);

// The private file `name` in the directory `dirFd`:
// Creates it, which must not exist, writes `bytes` and syncs them to the
// disk before it returns.
FileFailure PrivateWriteNewAt(int dirFd, std::string_view name, const ListSharing& sharing,
                              std::string_view bytes);
// Reads it whole when it exists (at most `maxSize` bytes; more is given as
// the first `maxSize + 1`, which no reader takes as whole).
FileFailure PrivateReadAt(int dirFd, std::string_view name, const ListSharing& sharing,
                          size_t maxSize, std::string& bytes, bool& exists);
// Removes it; a missing one is no error.
FileFailure PrivateRemoveAt(int dirFd, std::string_view name);
// Sets it aside under the name NAME.YYYYMMDD-hhmmss (the time in UTC; "-2",
// "-3"... after it when that name is taken), beside it, and gives that
// name in `keptAs`.
FileFailure PrivateSetAsideAt(int dirFd, std::string_view name, std::string& keptAs);
