#pragma once
// Files written whole: the home's set-up files, the door information file
// the drop-file door writes, a verified list's rewrite and an export. One
// write-then-rename serves them all: the bytes go into a file created
// with openat(O_CREAT | O_EXCL) (beside the file replaced, NAME.new<pid>;
// or the new file itself), which is closed (after fsync where asked) and
// renamed over the old one (renameat) only once all of it is written, or
// removed again (unlinkat) when any step failed: a reader sees the old
// file or the new one, never a part. The screens and lists the door
// rewrites under the nodes' lock have their own form (text_file_replace.h:
// O_TMPFILE, linkat, renameat2(RENAME_EXCHANGE)), which can bring the old
// file back and keeps its owner.
//
// Paths given whole are walked on descriptors (file_walk.h): a link
// another user may have planted is not followed, and the file is created,
// read or renamed relative to its directory's descriptor.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/file_walk.h"
#include "platform/files/host_failure.h"

// How a whole file is written: where the differences of its writers lie.
struct WholeWay {
  std::string finalName;  // renamed to this at the commit; empty: the file keeps its name
  bool noFollow = true;   // O_NOFOLLOW: a symbolic link at the name is refused
  bool sync = false;      // fsync before the close
};

// A file being written whole.
struct WholeOutput {
  int dir = -1;      // the directory of both names (AT_FDCWD: they are paths)
  std::string name;  // the file written, in `dir`
  WholeWay way;
  int fd = -1;
  int error = 0;  // the first failure's errno
};

// The write-then-rename itself. Opens `name` in `dir` (openat with
// O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, and O_NOFOLLOW as `way` says;
// mode 0666).
bool WholeOpen(WholeOutput& out, int dir, const std::string& name, const WholeWay& way,
               HostFailure& failure);
// Writes all the bytes; a failure is kept and told by WholeCommit.
void WholeWrite(WholeOutput& out, const void* bytes, size_t size);
// fsync (when asked), close and renameat into place; false, with the file
// written removed (unlinkat), when any step failed.
bool WholeCommit(WholeOutput& out, HostFailure& failure);

// Creates `path` with exactly `bytes`, never over an existing file; a file
// that could not be written whole is removed again.
bool CreateWhole(const std::string& path, std::string_view bytes, HostFailure& failure);
// Creates the empty file that the symbolic link `path` points at (an
// existing one is left as it is).
bool CreateLinkTarget(const std::string& path, HostFailure& failure);
// Writes `size` bytes as the new file the walk `w` ended at: into
// NAME.new<pid> in the walked directory, renamed over the old one (renameat
// on the directory's descriptor), whose permission bits it keeps (fchmod),
// with `addedMode` always added. Gives false with the reason ("FILE:
// REASON"); nothing new is left then.
bool ReplaceWhole(WalkedName& w, const void* bytes, size_t size, unsigned addedMode,
                  HostFailure& failure);
// The same for a file written as a stream, by its path (not walked):
// PATH.new<pid> takes the old file's permission bits (stat, fchmod) and is
// synced (fsync) before the rename. False with the reason ("FILE: REASON")
// when the new file can't be made.
bool ReplacingOpen(WholeOutput& out, const std::string& path, HostFailure& failure);
// A failure is kept and told by ReplacingCommit.
void ReplacingWrite(WholeOutput& out, std::string_view bytes);
// Puts the new file in place; false with the reason, and nothing new left,
// when any step failed.
bool ReplacingCommit(WholeOutput& out, HostFailure& failure);
// Reads the file's first `size` bytes, or what there is of them; false when
// it can't be opened or read, or is no regular file.
bool ReadFileStart(const std::string& path, void* buffer, size_t size, size_t& got);
