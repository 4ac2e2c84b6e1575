// Replacing files: a new screen is written whole beside the old one
// (O_TMPFILE, or a hidden name) and then exchanged with it
// (renameat2(RENAME_EXCHANGE)), so that a reader, a failure or a kill
// never meets half a screen.
#include "platform/files/text_file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/files/descriptors.h"
#include "platform/files/hidden_names.h"
#include "platform/files/text_file_shared.h"

namespace {

// The path of a name in the replaced file's directory, for messages and
// the journal.
std::string Beside(const ReplaceState& r, const std::string& name) {
  return r.finalPath.substr(0, r.finalPath.size() - r.finalName.size()) + name;
}

// Removes the hidden files beside each of `names` (hidden_names.h; the
// names' case aside, as DOS matches them) whose makers have ended: a door
// killed while it wrote, or between putting a screen in place and removing
// the old one. The directory is read once and changed through its
// descriptor.
void RemoveLeftovers(int dir, const std::vector<std::string>& names) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> prefixes;
  for (const std::string& name : names) prefixes.push_back(HiddenPrefix(name));
  while (dirent* entry = readdir(d)) {
    for (const std::string& prefix : prefixes) {
      if (strncasecmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      struct stat st;
      if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          HiddenMakerEnded(entry->d_name + prefix.size(), st.st_mtime))
        unlinkat(dir, entry->d_name, 0);
      break;
    }
  }
  closedir(d);
}

// An O_TMPFILE file can later be given a name by linkat of /proc/self/fd/N.
bool CanNameUnnamedFiles() { return access("/proc/self/fd", X_OK) == 0; }

// Opens a file with no name in the directory `dir` (O_TMPFILE); -1 when the
// file system has no such files (errno tells) or the directory refuses it.
int OpenUnnamed(int dir, mode_t mode) {
  if (!CanNameUnnamedFiles()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool NoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Creates a hidden name beside NAME in `dir` that nobody else uses
// (O_CREAT | O_EXCL, another name on EEXIST).
FileFailure CreateNamedTemp(int dir, const std::string& name, mode_t mode,
                            std::string& tempName, int& fd) {
  std::string prefix = HiddenPrefix(name);
  for (int tries = 0; tries < 1000; ++tries) {
    tempName = prefix + NewHiddenSuffix();
    fd = openat(dir, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  tempName.clear();
  return CreateErrorFromErrno(errno);
}

// The new file beside the old one: O_TMPFILE where the file system allows.
FileFailure OpenBeside(ReplaceState& r, mode_t mode, int& fd) {
  fd = OpenUnnamed(r.dirFd, mode);
  if (fd >= 0) {
    r.unnamed = true;
    return 0;
  }
  if (!NoUnnamedFiles(errno)) return CreateErrorFromErrno(errno);
  FileFailure err = CreateNamedTemp(r.dirFd, r.finalName, mode, r.tempName, fd);
  if (err == 0) r.tempPath = Beside(r, r.tempName);
  return err;
}

// Somewhere to build a screen that is then copied over the old one: the
// system's directory for temporary files ($TMPDIR or /tmp; O_TMPFILE, else
// a name unlinked at once).
FileFailure OpenScratch(int& fd) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return CreateErrorFromErrno(errno);
  fd = OpenUnnamed(dir, 0600);
  FileFailure err;
  if (fd < 0) {
    std::string name;
    err = CreateNamedTemp(dir, "dialroll-screen", 0600, name, fd);
    if (err == 0) unlinkat(dir, name.c_str(), 0);
  }
  close(dir);
  return err;
}

// Gives the new file the old one's owner and group (fchown); false when the
// door may not.
bool KeepOwner(int fd, const struct stat& old) {
  struct stat mine;
  if (fstat(fd, &mine) != 0) return false;
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Links the finished O_TMPFILE file under a hidden name beside the old one
// (linkat of /proc/self/fd/N with AT_SYMLINK_FOLLOW), from which it is
// renamed into place.
FileFailure LinkUnnamed(TextFile& f) {
  ReplaceState& r = f.replace;
  std::string prefix = HiddenPrefix(r.finalName);
  std::string self = "/proc/self/fd/" + std::to_string(f.fd);
  for (int tries = 0; tries < 1000; ++tries) {
    std::string temp = prefix + NewHiddenSuffix();
    if (linkat(AT_FDCWD, self.c_str(), r.dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      r.tempName = temp;
      r.tempPath = Beside(r, temp);
      r.unnamed = false;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return WriteErrorFromErrno(errno);
}

// Copies the finished bytes over the old file (ftruncate, then read and
// write), through the descriptor that was opened and judged when the
// replacing began, as writing it anew would.
FileFailure WriteOver(TextFile& f) {
  ReplaceState& r = f.replace;
  int out = r.oldOpen;
  struct stat st;
  if (out < 0 || fstat(out, &st) != 0) return FileFailed(kDosAccessDenied, EBADF);
  if (S_ISREG(st.st_mode) && (ftruncate(out, 0) != 0 || lseek(out, 0, SEEK_SET) != 0))
    return WriteErrorFromErrno(errno);
  r.placed = ReplaceState::Placed::Written;
  FileFailure err =
      lseek(f.fd, 0, SEEK_SET) == 0 ? FileFailure() : FileFailed(kDosReadFault, errno);
  while (err == 0) {
    ssize_t n = read(f.fd, f.buf, kTextBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = FileFailed(kDosReadFault, errno);
    if (n <= 0) break;
    if (!WriteAllToFile(out, f.buf, static_cast<size_t>(n))) err = WriteFault();
  }
  return err;
}

bool NoExchange(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOENT;
}

bool IsDirectoryEntry(int dir, const std::string& name) {
  struct stat st;
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// The finished file and the old one are exchanged (renameat2 with
// RENAME_EXCHANGE on the directory's descriptor): the old one stays under
// the temporary name until the close, so that a later failure can bring it
// back. Without an old file, or where exchanging is not to be had, the new
// file is renamed over the old one.
FileFailure RenameIntoPlace(ReplaceState& r) {
  int dir = r.dirFd;
  const char* temp = r.tempName.c_str();
  const char* target = r.finalName.c_str();
  if (r.hadOld) {
    if (renameat2(dir, temp, dir, target, RENAME_EXCHANGE) == 0) {
      if (!IsDirectoryEntry(dir, r.tempName)) {
        r.placed = ReplaceState::Placed::Exchanged;
        r.oldFd = std::exchange(r.oldOpen, -1);
        return 0;
      }
      // What stood there was no file (a directory): it goes back.
      renameat2(dir, temp, dir, target, RENAME_EXCHANGE);
      return FileFailed(kDosAccessDenied, EISDIR);
    }
    if (!NoExchange(errno)) return WriteErrorFromErrno(errno);
  }
  if (renameat(dir, temp, dir, target) != 0) return WriteErrorFromErrno(errno);
  r.placed = ReplaceState::Placed::Renamed;
  return 0;
}

// Opens the old file once, for writing (which is what replacing it needs
// the right to do), and reading where it may: its owner, group, links and kind are told by this
// descriptor, and a file written over is written through it.
FileFailure OpenOld(WalkedName& target, int& fd) {
  // A named pipe opened for reading as well would never lack a reader.
  FileFailure err = S_ISFIFO(target.st.st_mode) ? WalkOpen(target, O_WRONLY, 0, fd)
                                        : WalkOpen(target, O_RDWR, 0, fd);
  if (err == kDosAccessDenied && err.err == EACCES)  // one it may write only
    err = WalkOpen(target, O_WRONLY, 0, fd);
  if (err != 0) return err;
  return JudgeOpened(target, true, fd);
}

void LetGo(ReplaceState& r) {
  for (int* fd : {&r.dirFd, &r.oldOpen, &r.oldFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace

FileFailure TextCreateReplacing(TextFile& f, std::string_view dosName) {
  TextReset(f);
  WalkedName target;
  FileFailure err = ResolveTextName(dosName, true, target);
  if (err != 0) return err;
  ReplaceState r;
  if (target.exists && (err = OpenOld(target, r.oldOpen)) != 0) return err;
  r.finalPath = target.path;
  r.finalName = target.name;
  r.hadOld = target.exists;
  r.dirFd = std::exchange(target.dir, -1);
  const struct stat& old = target.st;

  // A new file gets 0666 less the umask; a replacement starts private and
  // then takes the old file's bits.
  int fd = -1;
  // A device or a pipe is written to, never replaced.
  if (r.hadOld && !S_ISREG(old.st_mode)) {
    r.inPlace = true;
    err = OpenScratch(fd);
  } else {
    err = OpenBeside(r, r.hadOld ? 0600 : 0666, fd);
    if (err == kDosAccessDenied && r.hadOld) {  // a directory the door can't write
      r.inPlace = true;
      err = OpenScratch(fd);
    } else if (err == 0 && r.hadOld && (old.st_nlink > 1 || !KeepOwner(fd, old))) {
      r.inPlace = true;
    }
  }
  if (err == 0 && r.inPlace && !r.tempName.empty()) {  // only scratch now
    unlinkat(r.dirFd, r.tempName.c_str(), 0);
    r.tempName.clear();
    r.tempPath.clear();
  }
  if (err == 0 && r.hadOld && !r.inPlace && fchmod(fd, old.st_mode & 07777) != 0) {
    err = DosErrorFromErrno(errno);
    close(fd);
    if (!r.tempName.empty()) unlinkat(r.dirFd, r.tempName.c_str(), 0);
  }
  if (err != 0) {
    LetGo(r);
    return err;
  }
  r.active = true;
  f.replace = r;
  f.fd = fd;
  f.writing = true;
  return 0;
}

namespace {

// Writes what is buffered, then gives back the room made ahead (fallocate)
// and not used, past the file's end (ftruncate at the file's size).
FileFailure FlushAndTrim(TextFile& f) {
  FileFailure err = TextFlush(f);
  if (err != 0 || f.replace.reserved == 0) return err;
  struct stat st;
  // A cut at the file's own size drops the room past it (ext4, tmpfs).
  if (fstat(f.fd, &st) == 0 && st.st_size < f.replace.reserved)
    (void)!ftruncate(f.fd, st.st_size);
  f.replace.reserved = 0;
  return 0;
}

}  // namespace

void TextReserve(TextFile& f, uint64_t size) {
  if (!f.replace.active || f.fd < 0 || size == 0) return;
  off_t room = static_cast<off_t>(size);
  if (fallocate(f.fd, FALLOC_FL_KEEP_SIZE, 0, room) == 0 || errno == ENOSPC)
    f.replace.reserved = room;  // a full disk may have made part of it
}

FileFailure TextFinish(TextFile& f) {
  if (!f.replace.active || f.fd < 0) return kDosAccessDenied;
  return FlushAndTrim(f);
}

bool TextWritesOverOld(const TextFile& f) { return f.replace.inPlace; }

FileFailure TextPutInPlace(TextFile& f) {
  ReplaceState& r = f.replace;
  if (!r.active || f.fd < 0) return kDosAccessDenied;
  if (r.placed != ReplaceState::Placed::No) return 0;
  FileFailure err = FlushAndTrim(f);
  if (err != 0) return err;
  if (r.inPlace) return WriteOver(f);
  if (r.unnamed && (err = LinkUnnamed(f)) != 0) return err;
  return RenameIntoPlace(r);
}

FileFailure TextNameBeside(TextFile& f, std::string& hidden, std::string& finalPath,
                           uint64_t& oldSize, uint64_t& newSize) {
  ReplaceState& r = f.replace;
  if (!r.active || f.fd < 0) return kDosAccessDenied;
  FileFailure err = FlushAndTrim(f);
  if (err != 0) return err;
  struct stat mine, old;
  if (fstat(f.fd, &mine) != 0) return DosErrorFromErrno(errno);
  newSize = static_cast<uint64_t>(mine.st_size);
  oldSize = r.oldOpen >= 0 && fstat(r.oldOpen, &old) == 0 ? static_cast<uint64_t>(old.st_size) : 0;
  finalPath = r.finalPath;
  hidden.clear();
  if (r.inPlace) return 0;
  if (r.unnamed && (err = LinkUnnamed(f)) != 0) return err;
  hidden = r.tempName.substr(HiddenPrefix(r.finalName).size());
  return 0;
}

void TextRemoveLeftovers(std::string_view dosName) {
  WalkedName target;
  // A screen not there yet may have hidden ones of a door killed before it
  // put the first in place.
  if (ResolveTextName(dosName, false, target) != 0 || target.dir < 0) return;
  RemoveLeftovers(target.dir, {target.name});  // beside a link's target
}

void TextRemoveLeftoversIn(int dirFd, const std::vector<std::string>& names,
                           const std::vector<std::string>& dosNames) {
  std::vector<std::string> here;
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    // A link's hidden files stand beside its target: walked to.
    if (fstatat(dirFd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      here.push_back(names[i]);
    else if (i < dosNames.size())
      TextRemoveLeftovers(dosNames[i]);
  }
  if (!here.empty()) RemoveLeftovers(dirFd, here);
}

bool TextHasSize(const std::string& path, uint64_t size) {
  WalkedName w;
  return WalkPath(path, w) == 0 && w.exists && static_cast<uint64_t>(w.st.st_size) == size;
}

void TextRemoveOldName(TextFile& f) {
  ReplaceState& r = f.replace;
  if (r.placed != ReplaceState::Placed::Exchanged || r.tempName.empty()) return;
  unlinkat(r.dirFd, r.tempName.c_str(), 0);
  r.tempName.clear();
  r.tempPath.clear();
}

FileFailure TextTakeOldFile(TextFile& f) {
  int fd = f.replace.oldFd;
  f.replace.oldFd = -1;
  return fd;
}

FileFailure CloseReplacing(TextFile& f) {
  FileFailure err = TextPutInPlace(f);
  if (err != 0) {
    DiscardReplacing(f);
    return err;
  }
  TextRemoveOldName(f);
  LetGo(f.replace);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
  return 0;
}

void DiscardReplacing(TextFile& f) {
  ReplaceState& r = f.replace;
  const char* temp = r.tempName.c_str();
  switch (r.placed) {
    case ReplaceState::Placed::Exchanged:  // the old file comes back: RENAME_EXCHANGE again
      if (renameat2(r.dirFd, temp, r.dirFd, r.finalName.c_str(), RENAME_EXCHANGE) == 0)
        unlinkat(r.dirFd, temp, 0);
      break;
    case ReplaceState::Placed::Renamed:  // there was none, or it is gone
      if (!r.hadOld) unlinkat(r.dirFd, r.finalName.c_str(), 0);
      break;
    case ReplaceState::Placed::No:
      if (!r.tempName.empty()) unlinkat(r.dirFd, temp, 0);
      break;
    case ReplaceState::Placed::Written:  // written over: nothing to undo
      break;
  }
  LetGo(r);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
}
