#pragma once
// Paths of the home, the text directory and drive C, walked on
// descriptors: a part at a time from a directory descriptor (openat with
// O_NOFOLLOW), each part found as written or, failing that, under a name
// that differs from it only in the case of ASCII letters (matched on the
// directory's own descriptor). A symbolic link met on the way (a directory
// part or the last) is judged on the descriptor of the link itself and,
// when followed, its target is read once (readlinkat) and walked by the same
// rules, 40 links at most as the kernel allows. A link is not followed when
// it belongs to a user other than the process's user and root and stands
// in a directory that some user other than those two may write: its owner,
// a member of its group when the group may write (the group's listed
// members and the users whose own group it is), anyone when others may
// write (sticky or not). The kernel's protected_symlinks is not relied on.
//
// The walk ends with the directory that holds the last part, open, and the
// last part's name there: every open, create, rename, exchange and remove
// is made relative to that descriptor (openat, mkdirat, linkat, renameat2,
// unlinkat), so no name is ever looked up twice.
// Every operation gives 0 or a DOS error number (3 a directory part missing
// or no directory, 5 a refused link).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/files/file_failure.h"

struct WalkedName {
  int dir = -1;          // the directory that holds `name` (O_PATH, O_CLOEXEC)
  std::string name;      // the last part as it stands there, or as written when missing
  std::string path;      // the host path the walk ended at, for messages only
  bool exists = false;   // `name` is there and no link; `st` tells of it
  struct stat st = {};
  WalkedName() = default;
  WalkedName(const WalkedName&) = delete;
  WalkedName& operator=(const WalkedName&) = delete;
  WalkedName(WalkedName&& other) noexcept;
  WalkedName& operator=(WalkedName&& other) noexcept;
  ~WalkedName();
};

// The most symbolic links one walk follows, as the kernel's own limit.
constexpr int kMostLinksFollowed = 40;

// Walks `hostPath` (absolute, or from the working directory) to its last
// part. A last part that is a link is followed to its target, so `name` is
// never a link; a missing last part (or a link's missing target) is no
// error: `exists` is false and `name` is the name to create.
// With WalkLast::AsItStands a last part that is a link is not followed:
// the walk ends at the link itself (`exists`, and `st` tells of the link).
enum class WalkLast { Followed, AsItStands };
FileFailure WalkPath(const std::string& hostPath, WalkedName& w,
                     WalkLast last = WalkLast::Followed);
// Opens the walked file: openat(w.dir, w.name, flags | O_NOFOLLOW |
// O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode), and fills `w.st` from the
// descriptor (fstat). A name that became a link since the walk is judged
// and followed as the walk does, never followed blindly. A named pipe that
// nobody reads, opened for writing, gives 5.
FileFailure WalkOpen(WalkedName& w, int flags, mode_t mode, int& fd);
// Goes on from the walked name when it is a symbolic link, from its own
// directory (no name looked up again): the link judged and followed as the
// walk does, `w` becoming what it leads to (`exists` false when its target
// is missing). A name that is no link leaves `w` as it is.
FileFailure WalkFollow(WalkedName& w);
// Opens the walked directory to read its names (O_RDONLY | O_DIRECTORY);
// a name that is no directory gives 3.
FileFailure WalkOpenDirectory(WalkedName& w, int& fd);
// Removes the walked name (unlinkat relative to `w.dir`); a missing one is
// no error.
FileFailure WalkRemove(const WalkedName& w);
// While `keep` (the nodes' lock held), the directory each walk of an
// absolute path ends in, reached through no link, stays open, and later
// walks of names in it start from it: a name there costs one openat, not
// a walk from "/" again. WalkKeepDirectories(false) closes them.
void WalkKeepDirectories(bool keep);
// True when a symbolic link owned by `linkOwner`, standing in the directory
// `dir` describes, is one this process must not follow (see above).
bool LinkMayBePlanted(uid_t linkOwner, const struct stat& dir);
