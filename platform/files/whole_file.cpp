/*
 * Carries an output through open, write and commit, keeping the first errno in the WholeOutput so
 * that writers need not check each step. After a successful WholeOpen the caller must reach
 * WholeCommit, which closes the descriptor and removes an unfinished file. CreateWhole writes
 * straight under the final name, while the replacing functions write under a name ending in the
 * process id and have the commit rename it.
 */
#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/descriptors.h"
#include "platform/files/dos_files.h"

bool WholeOpen(WholeOutput& out, int dir, const std::string& name, const WholeWay& way,
               HostFailure& failure) {
  out = WholeOutput{};
  out.dir = dir;
  out.name = name;
  out.way = way;
  // With O_EXCL a name already taken fails with EEXIST, a leftover temporary file included. After
  // such a failure the caller must not commit, since the unlinkat there would remove a file this
  // open did not make.
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | (way.noFollow ? O_NOFOLLOW : 0);
  out.fd = openat(dir, name.c_str(), flags, 0666);
  if (out.fd >= 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

void WholeWrite(WholeOutput& out, const void* bytes, size_t size) {
  // Once a write has failed the later ones are skipped, so no bytes land after a gap and the first
  // errno survives.
  if (out.error != 0 || size == 0) return;
  // After a short write the next one tells why (a file size limit, a full
  // disk).
  if (!WriteAll(out.fd, bytes, size)) out.error = errno != 0 ? errno : EIO;
}

bool WholeCommit(WholeOutput& out, HostFailure& failure) {
  // The sync comes before the rename, so that after a crash the final name does not stand for data
  // that never reached the disk.
  if (out.way.sync && out.error == 0 && fsync(out.fd) != 0) out.error = errno;
  // The close runs even after an error, or the descriptor would leak. Its own failure counts too,
  // as some file systems report a delayed write error only here.
  if (close(out.fd) != 0 && out.error == 0) out.error = errno;
  out.fd = -1;
  const std::string& finalName = out.way.finalName;
  if (out.error == 0 && !finalName.empty() &&
      renameat(out.dir, out.name.c_str(), out.dir, finalName.c_str()) != 0)
    out.error = errno;
  if (out.error == 0) return true;
  unlinkat(out.dir, out.name.c_str(), 0);
  failure = HostFailureOf(out.error);
  return false;
}

namespace {

// Walks `path` for a set-up step: false with the reason when the walk
// fails (a missing directory, a link another user may have planted).
bool WalkFor(const std::string& path, WalkedName& w, HostFailure& failure) {
  FileFailure walk = WalkPath(path, w);
  if (walk == 0) return true;
  failure = HostFailureOfFile(walk);
  return false;
}

// NAME.new<pid>: the name a replacement is written under, beside NAME.
std::string NewNameOf(const std::string& name) { return name + ".new" + std::to_string(getpid()); }

}  // namespace

bool CreateWhole(const std::string& path, std::string_view bytes, HostFailure& failure) {
  WalkedName w;
  WholeOutput out;
  if (!WalkFor(path, w, failure) || !WholeOpen(out, w.dir, w.name, {}, failure))
    return false;
  WholeWrite(out, bytes.data(), bytes.size());
  return WholeCommit(out, failure);
}

bool CreateLinkTarget(const std::string& path, HostFailure& failure) {
  WalkedName w;  // the walk follows the link (if its rules let it) to its target
  // An empty reason lets the test below tell a failed openat from a failed walk, which has already
  // given its reason.
  failure = HostFailure{};
  int fd = -1;
  // Without O_EXCL or O_TRUNC an existing file keeps its content, and O_NONBLOCK keeps the open
  // from hanging on a named pipe without a reader.
  if (!WalkFor(path, w, failure) ||
      (fd = openat(w.dir, w.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   0666)) < 0) {
    if (failure.why.empty()) failure = HostFailureOf(errno);
    return false;
  }
  close(fd);
  return true;
}

bool ReplaceWhole(WalkedName& w, const void* bytes, size_t size, unsigned addedMode,
                  HostFailure& failure) {
  std::string temporary = NewNameOf(w.name);
  WholeOutput out;
  if (!WholeOpen(out, w.dir, temporary, {.finalName = w.name}, failure)) {
    // Cutting the name off the path leaves the directory: /bbs/LIST (9 characters less 4) gives
    // /bbs/, then LIST.new41 for process 41.
    failure.why = w.path.substr(0, w.path.size() - w.name.size()) + temporary + ": " + failure.why;
    return false;
  }
  mode_t mode = addedMode;
  // An old mode of 0640 with `addedMode` 0004 gives 0644. A new file gets exactly `addedMode`,
  // because fchmod ignores the umask.
  if (w.exists && S_ISREG(w.st.st_mode)) mode |= w.st.st_mode & 0777;
  fchmod(out.fd, mode);
  WholeWrite(out, bytes, size);
  if (WholeCommit(out, failure)) return true;
  failure.why = w.path + ": " + failure.why;
  return false;
}

bool ReplacingOpen(WholeOutput& out, const std::string& path, HostFailure& failure) {
  std::string temporary = NewNameOf(path);
  if (!WholeOpen(out, AT_FDCWD, temporary, {.finalName = path, .noFollow = false, .sync = true},
                 failure)) {
    failure.why = temporary + ": " + failure.why;
    return false;
  }
  struct stat old;
  // The mask 07777 carries over the set-id and sticky bits as well, which ReplaceWhole's 0777
  // drops.
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(out.fd, old.st_mode & 07777);
  return true;
}

void ReplacingWrite(WholeOutput& out, std::string_view bytes) {
  WholeWrite(out, bytes.data(), bytes.size());
}

bool ReplacingCommit(WholeOutput& out, HostFailure& failure) {
  if (WholeCommit(out, failure)) return true;
  failure.why = out.way.finalName + ": " + failure.why;
  return false;
}

bool ReadFileStart(const std::string& path, void* buffer, size_t size, size_t& got) {
  WalkedName w;
  int fd = -1;
  // On this return `got` is left as it was; it is set only once the file has been opened.
  if (WalkPath(path, w) != 0 || !w.exists || WalkOpen(w, O_RDONLY, 0, fd) != 0) return false;
  long read = S_ISREG(w.st.st_mode) ? DosReadUpTo(fd, buffer, size) : -1;
  close(fd);
  got = read < 0 ? 0 : static_cast<size_t>(read);
  return read >= 0;
}
