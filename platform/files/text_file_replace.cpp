// Replacing files: a new screen is written whole beside the old one and
// then takes its place in one step, so that a reader, a failure or a kill
// never meets half a screen.
#include "platform/files/text_file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/dos_files.h"
#include "platform/files/hidden_names.h"
#include "platform/files/host_paths.h"
#include "platform/files/text_file_shared.h"
#include "platform/files/write_all.h"

namespace {

// The directory part of a host path, with its `/` ("" for the cwd), and
// the last part.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of symbolic links ends whose last target is not there yet
// (`path` itself when it is no link): the file that writing through them
// creates.
std::string LinkEnd(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) break;
    std::string next(target, static_cast<size_t>(n));
    if (next[0] != '/') {
      std::string dir, name;
      SplitPath(path, dir, name);
      next = dir + next;
    }
    path = next;
  }
  return path;
}

const char* DirOrCwd(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

// Removes the hidden files beside NAME (hidden_names.h) whose makers have
// ended: a door killed while it wrote, or between putting a screen in place
// and removing the old one.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  DIR* d = opendir(DirOrCwd(dir));
  if (d == nullptr) return;
  std::string prefix = HiddenPrefix(name);
  while (dirent* entry = readdir(d)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (HiddenMakerEnded(entry->d_name + prefix.size(), st.st_mtime))
      unlinkat(dirfd(d), entry->d_name, 0);
  }
  closedir(d);
}

// A file with no name can later be given one through /proc.
bool CanNameUnnamedFiles() { return access("/proc/self/fd", X_OK) == 0; }

// Opens a file with no name in `dir`; -1 when the file system has no such
// files (errno tells) or the directory refuses it.
int OpenUnnamed(const char* dir, mode_t mode) {
  if (!CanNameUnnamedFiles()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool NoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Creates a hidden name beside NAME that nobody else uses.
int CreateNamedTemp(const std::string& dir, const std::string& name, mode_t mode,
                    std::string& tempPath, int& fd) {
  std::string prefix = dir + HiddenPrefix(name);
  for (int tries = 0; tries < 1000; ++tries) {
    tempPath = prefix + NewHiddenSuffix();
    fd = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  tempPath.clear();
  return CreateErrorFromErrno(errno);
}

// The new file beside the old one: unnamed where the file system allows.
int OpenBeside(ReplaceState& r, const std::string& dir, const std::string& name,
               mode_t mode, int& fd) {
  fd = OpenUnnamed(DirOrCwd(dir), mode);
  if (fd >= 0) {
    r.unnamed = true;
    return 0;
  }
  if (!NoUnnamedFiles(errno)) return CreateErrorFromErrno(errno);
  return CreateNamedTemp(dir, name, mode, r.tempPath, fd);
}

// Somewhere to build a screen that is then copied over the old one: the
// system's directory for temporary files.
int OpenScratch(int& fd) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  fd = OpenUnnamed(dir.c_str(), 0600);
  if (fd >= 0) return 0;
  std::string path;
  int err = CreateNamedTemp(dir, "dialroll-screen", 0600, path, fd);
  if (err == 0) unlink(path.c_str());
  return err;
}

// Gives the new file the old one's owner and group; false when the door
// may not.
bool KeepOwner(int fd, const struct stat& old) {
  struct stat mine;
  if (fstat(fd, &mine) != 0) return false;
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Links the finished unnamed file under a temporary name beside the old
// one, from which it is renamed into place.
int LinkUnnamed(TextFile& f) {
  ReplaceState& r = f.replace;
  std::string dir, name;
  SplitPath(r.finalPath, dir, name);
  std::string prefix = dir + HiddenPrefix(name);
  std::string self = "/proc/self/fd/" + std::to_string(f.fd);
  for (int tries = 0; tries < 1000; ++tries) {
    std::string temp = prefix + NewHiddenSuffix();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      r.tempPath = temp;
      r.unnamed = false;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return WriteErrorFromErrno(errno);
}

// Copies the finished bytes over the old file, as writing it anew would.
int WriteOver(TextFile& f) {
  ReplaceState& r = f.replace;
  int out = open(r.finalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return CreateErrorFromErrno(errno);
  r.placed = ReplaceState::Placed::Written;
  int err = lseek(f.fd, 0, SEEK_SET) == 0 ? 0 : FileFailed(kDosReadFault, errno);
  while (err == 0) {
    ssize_t n = read(f.fd, f.buf, kTextBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = FileFailed(kDosReadFault, errno);
    if (n <= 0) break;
    if (!WriteAll(out, f.buf, static_cast<size_t>(n))) err = WriteFault();
  }
  if (close(out) != 0 && errno != EINTR && err == 0) err = WriteFault();
  return err;
}

bool NoExchange(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOENT;
}

bool IsDirectoryEntry(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The finished file and the old one are exchanged: the old one stays under
// the temporary name until the close, so that a later failure can bring it
// back. Without an old file, or where exchanging is not to be had, the new
// file is renamed over the old one.
int RenameIntoPlace(ReplaceState& r) {
  const char* temp = r.tempPath.c_str();
  const char* target = r.finalPath.c_str();
  if (r.hadOld) {
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
      if (!IsDirectoryEntry(r.tempPath)) {
        r.placed = ReplaceState::Placed::Exchanged;
        r.oldFd = open(temp, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        return 0;
      }
      // What stood there was no file (a directory): it goes back.
      renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE);
      return FileFailed(kDosAccessDenied, EISDIR);
    }
    if (!NoExchange(errno)) return WriteErrorFromErrno(errno);
  }
  if (rename(temp, target) != 0) return WriteErrorFromErrno(errno);
  r.placed = ReplaceState::Placed::Renamed;
  return 0;
}

}  // namespace

int TextCreateReplacing(TextFile& f, std::string_view dosName) {
  TextReset(f);
  TextTarget target;
  int err = ResolveTextName(dosName, true, target);
  if (err != 0) return err;
  ReplaceState r;
  r.finalPath = target.path;
  r.hadOld = target.exists;
  if (target.exists) {
    std::string unresolved;
    RealPath(target.path, r.finalPath, unresolved);  // a link's target
    if (faccessat(AT_FDCWD, r.finalPath.c_str(), W_OK, AT_EACCESS) != 0)
      return DosErrorFromErrno(errno);
  } else {
    r.finalPath = LinkEnd(target.path);  // a link stays, its target is created
  }
  std::string dir, name;
  SplitPath(r.finalPath, dir, name);
  RemoveLeftovers(dir, name);

  // A new file gets 0666 less the umask; a replacement starts private and
  // then takes the old file's bits.
  int fd = -1;
  // A device or a pipe is written to, never replaced.
  if (target.exists && !S_ISREG(target.st.st_mode)) {
    r.inPlace = true;
    err = OpenScratch(fd);
  } else {
    err = OpenBeside(r, dir, name, target.exists ? 0600 : 0666, fd);
    if (err == kDosAccessDenied && target.exists) {  // a directory the door can't write
      r.inPlace = true;
      err = OpenScratch(fd);
    } else if (err == 0 && target.exists &&
               (target.st.st_nlink > 1 || !KeepOwner(fd, target.st))) {
      r.inPlace = true;
    }
  }
  if (err != 0) return err;
  if (r.inPlace && !r.tempPath.empty()) {  // only scratch now
    unlink(r.tempPath.c_str());
    r.tempPath.clear();
  }
  if (target.exists && !r.inPlace && fchmod(fd, target.st.st_mode & 07777) != 0) {
    err = DosErrorFromErrno(errno);
    close(fd);
    if (!r.tempPath.empty()) unlink(r.tempPath.c_str());
    return err;
  }
  r.active = true;
  f.replace = r;
  f.fd = fd;
  f.writing = true;
  return 0;
}

namespace {

// Writes what is buffered, then gives back the room made ahead and not
// used, past the file's end.
int FlushAndTrim(TextFile& f) {
  int err = TextFlush(f);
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

int TextFinish(TextFile& f) {
  if (!f.replace.active || f.fd < 0) return kDosAccessDenied;
  return FlushAndTrim(f);
}

bool TextWritesOverOld(const TextFile& f) { return f.replace.inPlace; }

int TextPutInPlace(TextFile& f) {
  ReplaceState& r = f.replace;
  if (!r.active || f.fd < 0) return kDosAccessDenied;
  if (r.placed != ReplaceState::Placed::No) return 0;
  int err = FlushAndTrim(f);
  if (err != 0) return err;
  if (r.inPlace) return WriteOver(f);
  if (r.unnamed && (err = LinkUnnamed(f)) != 0) return err;
  return RenameIntoPlace(r);
}

int TextNameBeside(TextFile& f, std::string& hidden, std::string& finalPath,
                   uint64_t& oldSize, uint64_t& newSize) {
  ReplaceState& r = f.replace;
  if (!r.active || f.fd < 0) return kDosAccessDenied;
  int err = FlushAndTrim(f);
  if (err != 0) return err;
  struct stat mine, old;
  if (fstat(f.fd, &mine) != 0) return DosErrorFromErrno(errno);
  newSize = static_cast<uint64_t>(mine.st_size);
  oldSize = stat(r.finalPath.c_str(), &old) == 0 ? static_cast<uint64_t>(old.st_size) : 0;
  finalPath = r.finalPath;
  hidden.clear();
  if (r.inPlace) return 0;
  if (r.unnamed && (err = LinkUnnamed(f)) != 0) return err;
  std::string dir, name;
  SplitPath(r.finalPath, dir, name);
  hidden = r.tempPath.substr(dir.size() + HiddenPrefix(name).size());
  return 0;
}

void TextRemoveLeftovers(std::string_view dosName) {
  TextTarget target;
  if (ResolveTextName(dosName, false, target) != 0 || !target.exists) return;
  std::string path = target.path, unresolved;
  RealPath(target.path, path, unresolved);  // a link's target
  std::string dir, name;
  SplitPath(path, dir, name);
  RemoveLeftovers(dir, name);
}

bool TextHasSize(const std::string& path, uint64_t size) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == size;
}

void TextRemoveOldName(TextFile& f) {
  ReplaceState& r = f.replace;
  if (r.placed != ReplaceState::Placed::Exchanged || r.tempPath.empty()) return;
  unlink(r.tempPath.c_str());
  r.tempPath.clear();
}

int TextTakeOldFile(TextFile& f) {
  int fd = f.replace.oldFd;
  f.replace.oldFd = -1;
  return fd;
}

int CloseReplacing(TextFile& f) {
  int err = TextPutInPlace(f);
  if (err != 0) {
    DiscardReplacing(f);
    return err;
  }
  TextRemoveOldName(f);
  if (f.replace.oldFd >= 0) close(f.replace.oldFd);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
  return 0;
}

void DiscardReplacing(TextFile& f) {
  ReplaceState& r = f.replace;
  const char* temp = r.tempPath.c_str();
  switch (r.placed) {
    case ReplaceState::Placed::Exchanged:  // the old file comes back
      if (renameat2(AT_FDCWD, temp, AT_FDCWD, r.finalPath.c_str(),
                    RENAME_EXCHANGE) == 0)
        unlink(temp);
      break;
    case ReplaceState::Placed::Renamed:  // there was none, or it is gone
      if (!r.hadOld) unlink(r.finalPath.c_str());
      break;
    case ReplaceState::Placed::No:
      if (!r.tempPath.empty()) unlink(temp);
      break;
    case ReplaceState::Placed::Written:  // written over: nothing to undo
      break;
  }
  if (r.oldFd >= 0) close(r.oldFd);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
}
