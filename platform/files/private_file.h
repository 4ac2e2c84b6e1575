#pragma once
// The home's files that only the nodes use: the lock of the lists and the
// journal of an append. They give others no permission at all (fchmod 0600,
// or 0660 and fchown to the sharing group when the lists are shared by a
// group), are never reached through a symbolic link (O_NOFOLLOW), and are
// trusted only when their owner is the door's user, root or the sharing's
// owner (or, for a sharing group that writes, their group is that group):
// another user can't plant one to hold the nodes up or to make a door
// append a row. Who shares them the list store decides (ListSharingOf in
// adder/list_store.h). Every operation gives 0 or a DOS error number (5 for
// a file refused by these rules).
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_failure.h"

// Who shares the private files besides the process's user and root.
struct ListSharing {
  uid_t owner = 0;
  gid_t group = 0;
  bool groupWrites = false;  // the group is trusted too, and given 0660
};

// The owner, group and permission bits of the file `dosName`, walked as
// WalkDosName walks it (a link another user may have planted gives 5, a
// missing file 2) and judged on an O_PATH descriptor of the file itself:
// a named pipe or a device is not opened for this.
FileFailure DosOwnerAndMode(std::string_view dosName, uid_t& owner, gid_t& group, unsigned& mode);

// Opens the lock file for reading and writing (O_RDWR), creating it when
// missing (O_CREAT | O_EXCL; another node that made it first is no error).
FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd);
// Opens an existing lock file to look at it, creating nothing: its
// directories walked on descriptors, the file itself opened with
// O_RDONLY | O_NONBLOCK | O_NOFOLLOW (a named pipe holds nothing up, a link
// gives 5). A missing file gives 2; what it is, is judged on `fd`.
FileFailure PrivateOpenToPeek(std::string_view dosName, int& fd);
// The same, and gives a descriptor of the directory it stands in (`dirFd`,
// to close), on which the other private files beside it are reached by
// their own names without another walk.
FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd,
                            int& dirFd);
// A descriptor of the directory of `dosName` (walked as the lock's), and
// the name it has there.
FileFailure PrivateOpenDirectory(std::string_view dosName, int& dirFd, std::string& name);

// The private file `name` in the directory `dirFd`:
// Creates it, which must not exist (O_EXCL), writes `bytes` and syncs them
// to the disk (fdatasync) before it returns; a failed one is unlinked.
FileFailure PrivateWriteNewAt(int dirFd, std::string_view name, const ListSharing& sharing,
                              std::string_view bytes);
// Reads it whole when it exists (at most `maxSize` bytes; more is given as
// the first `maxSize + 1`, which no reader takes as whole).
FileFailure PrivateReadAt(int dirFd, std::string_view name, const ListSharing& sharing,
                          size_t maxSize, std::string& bytes, bool& exists);
// Removes it (unlinkat); a missing one is no error.
FileFailure PrivateRemoveAt(int dirFd, std::string_view name);
// Sets it aside under the name NAME.YYYYMMDD-hhmmss (the time in UTC; "-2",
// "-3"... after it when that name is taken: renameat2(RENAME_NOREPLACE)),
// beside it, and gives that name in `keptAs`.
FileFailure PrivateSetAsideAt(int dirFd, std::string_view name, std::string& keptAs);
