/*
 * Turns DOS names into host paths and opens, reads, writes, locks and deletes the files behind
 * them. A name first becomes a host path by its drive letter and slashes, then a walk looks it up
 * and fills a WalkedName, from which the later steps judge, open or remove the file. Once a file
 * is open, the calls work on its descriptor alone. Failures pair a DOS error number with the errno
 * behind it, and 0 means success.
 */
#include "platform/files/dos_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>


namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The directory a drive letter stands for, without a trailing `/` (so the
// root is the empty string).
std::string DriveDirectory(char letter) {
  char var[] = "DIALROLL_DRIVE_X";
  // The last character before the closing NUL is replaced: for 'c', index 15 of the 17 bytes,
  // giving DIALROLL_DRIVE_C.
  var[sizeof var - 2] = AsciiUpper(letter);
  const char* dir = std::getenv(var);
  // An unset or empty variable means the host's root, which the loop below strips to the empty
  // string.
  std::string base = (dir != nullptr && *dir != '\0') ? dir : "/";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Walks `dosName` to an existing file to open for writing: a missing one
// gives 2.
FileFailure WalkExisting(std::string_view dosName, WalkedName& w) {
  FileFailure err = WalkDosName(dosName, w);
  if (err != 0) return err;
  return w.exists ? FileFailure() : FileFailed(kDosFileNotFound, ENOENT);
}

}  // namespace

// With drive C at /dos, both C:\GAME\A.DAT and C:GAME\A.DAT give /dos/GAME/A.DAT: a drive has no
// current directory of its own here, so such a name starts at the drive's top. A name without a
// drive keeps its form, relative or not.
std::string HostPathAsWritten(std::string_view dosName) {
  std::string path;
  if (dosName.size() >= 2 && IsAsciiLetter(dosName[0]) && dosName[1] == ':') {
    path = DriveDirectory(dosName[0]);
    dosName.remove_prefix(2);
    if (dosName.empty() || (dosName[0] != '\\' && dosName[0] != '/')) {
      path += '/';
    }
  }
  // Only the name's own part is converted; a backslash in the drive's directory is left alone.
  size_t from = path.size();
  path += dosName;
  for (size_t i = from; i < path.size(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  return path;
}

FileFailure WalkDosName(std::string_view dosName, WalkedName& w) {
  return WalkPath(HostPathAsWritten(dosName), w);
}

namespace {

// After a failed walk the caller still gets a path, the name as written, and `exists` is false.
FileFailure Resolve(std::string_view dosName, WalkLast last, std::string& hostPath, bool& exists) {
  WalkedName w;
  FileFailure err = WalkPath(HostPathAsWritten(dosName), w, last);
  hostPath = err == 0 ? w.path : HostPathAsWritten(dosName);
  exists = err == 0 && w.exists;
  return err;
}

}  // namespace

FileFailure ResolveDosName(std::string_view dosName, std::string& hostPath, bool& exists) {
  return Resolve(dosName, WalkLast::Followed, hostPath, exists);
}

FileFailure ResolveDosNameAsItStands(std::string_view dosName, std::string& hostPath,
                                     bool& exists) {
  return Resolve(dosName, WalkLast::AsItStands, hostPath, exists);
}

// The walk's failure is dropped, so a path given back is no sign that the file can be reached.
std::string HostPathOf(std::string_view dosName) {
  std::string path;
  bool exists = false;
  ResolveDosNameAsItStands(dosName, path, exists);
  return path;
}

// Missing also covers a walk that failed, so it does not prove that the name is free.
DosEntry DosEntryAt(std::string_view dosName, std::string& hostPath) {
  WalkedName w;
  FileFailure err = WalkDosName(dosName, w);
  hostPath = err == 0 ? w.path : HostPathAsWritten(dosName);
  if (err != 0 || !w.exists) return DosEntry::Missing;
  return S_ISDIR(w.st.st_mode) ? DosEntry::Directory : DosEntry::Other;
}

FileFailure DosEnterDirectory(std::string_view dosName) {
  WalkedName w;
  FileFailure err = WalkDosName(dosName, w);
  if (err != 0) return err;
  if (!w.exists) return FileFailed(kDosPathNotFound, ENOENT);
  int fd = -1;
  // O_PATH needs no read permission on the directory, and fchdir then enters the very one that was
  // opened.
  if ((err = WalkOpen(w, O_PATH | O_DIRECTORY, 0, fd)) != 0) return err;
  if (fchdir(fd) != 0) err = DosErrorFromErrno(errno);
  close(fd);
  return err;
}

// Read-only means that no write bit is set for anyone: 0444 is, 0464 is not, whatever this process
// itself may do. A missing file or a failed walk gives false.
bool HasReadOnlyAttribute(const std::string& hostPath) {
  WalkedName w;
  return WalkPath(hostPath, w) == 0 && w.exists && (w.st.st_mode & 0222) == 0;
}

FileFailure DosOpenWalked(WalkedName& w, int& fd) {
  fd = -1;
  if (!w.exists) return FileFailed(kDosFileNotFound, ENOENT);
  if (S_ISDIR(w.st.st_mode)) return FileFailed(kDosAccessDenied, EISDIR);
  FileFailure err = WalkOpen(w, O_RDWR, 0, fd);
  if (err != 0) return err;
  // Judged on the descriptor: what was opened is what counts.
  if (S_ISDIR(w.st.st_mode) || (w.st.st_mode & 0222) == 0) {
    // Root can open a 0444 file for writing, so the open alone would not refuse it.
    close(fd);
    fd = -1;
    return FileFailed(kDosAccessDenied, S_ISDIR(w.st.st_mode) ? EISDIR : EACCES);
  }
  return 0;
}

FileFailure DosOpenReadWrite(std::string_view dosName, int& fd) {
  fd = -1;
  WalkedName w;
  FileFailure err = WalkExisting(dosName, w);
  return err != 0 ? err : DosOpenWalked(w, fd);
}

namespace {

// The reasons files of the wrong owner were refused, naming each owner
// once; kept as long as the program lives, as FileFailedBecause wants (a
// set's strings never move, so a failure given back earlier keeps its
// words).
std::set<std::string> ownerRefusals;

FileFailure RefuseOwner(uid_t owner) {
  const passwd* entry = getpwuid(owner);
  std::string name = entry != nullptr ? entry->pw_name : "uid " + std::to_string(owner);
  const std::string& refusal =
      *ownerRefusals
           .insert("it belongs to " + name +
                   ", neither this process's user, root nor the home's owner (not used)")
           .first;
  return FileFailedBecause(kDosAccessDenied, refusal.c_str());
}

}  // namespace

FileFailure DosOpenOwnedReadWrite(std::string_view dosName, std::string_view home, int& fd) {
  FileFailure err = DosOpenReadWrite(dosName, fd);
  if (err != 0) return err;
  struct stat st;
  if (fstat(fd, &st) != 0) err = DosErrorFromErrno(errno);
  uid_t owner = st.st_uid;
  // The home is walked only when the owner is neither the effective user nor root.
  if (err == 0 && owner != geteuid() && owner != 0) {
    WalkedName w;
    bool homeOwns = WalkDosName(home, w) == 0 && w.exists && w.st.st_uid == owner;
    if (!homeOwns) err = RefuseOwner(owner);
  }
  if (err != 0) {
    close(fd);
    fd = -1;
  }
  return err;
}

// A record cut short fails with errno 0, a failed read with its own: 100 bytes left for a record
// of 128 give the former. The record may then be partly filled.
FileFailure DosReadRecord(int fd, void* record, size_t size) {
  long got = DosReadUpTo(fd, record, size);
  if (got == static_cast<long>(size)) return 0;
  return FileFailed(kDosReadFault, got < 0 ? errno : 0);
}

// Goes on after short reads, so less than `size` means the file's end. After a failure the file
// position may have moved all the same.
long DosReadUpTo(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

FileFailure DosClose(int fd) {
  // A write error held back until now can still surface here, hence the write fault.
  if (fd < 0) return 0;
  // Linux releases the descriptor even when close is interrupted.
  if (close(fd) != 0 && errno != EINTR) return FileFailed(kDosWriteFault, errno);
  return 0;
}

void DosDelete(std::string_view dosName) {
  WalkedName w;
  if (WalkDosName(dosName, w) != 0 || !w.exists) return;
  // As in DOS, a read-only file is not deleted (nor a directory).
  if ((w.st.st_mode & 0222) == 0 || S_ISDIR(w.st.st_mode)) return;
  WalkRemove(w);
}

// Success alone is not the lock: 0 with `taken` false means that another holder has it. The lock
// belongs to the open file description, so a second open of the file in this same process
// conflicts too.
FileFailure DosTryLockExclusive(int fd, bool& taken) {
  taken = false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return 0;
    return FileFailed(errno == ENOLCK ? kDosNotEnoughMemory : kDosAccessDenied, errno);
  }
  taken = true;
  return 0;
}

// Stricter than its name: a directory or a file without write bits gives false, as it can't be
// opened for reading and writing.
bool FileExists(std::string_view dosName) {
  if (dosName.empty()) return false;
  int fd = -1;
  if (DosOpenReadWrite(dosName, fd) != kDosOk) return false;
  return DosClose(fd) == kDosOk;
}

// The descriptor's position stays where it was. Asking for 100 bytes at 950 of a 1000-byte file
// succeeds with 50, so the caller must check the length.
FileFailure DosReadAt(int fd, uint64_t at, size_t count, std::string& bytes) {
  bytes.resize(count);
  size_t got = 0;
  while (got < count) {
    ssize_t n = pread(fd, bytes.data() + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return FileFailed(kDosReadFault, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return 0;
}

FileFailure DosReadFreshAt(int fd, uint64_t at, size_t count, std::string& bytes) {
  // Clean pages only: nothing written here is lost.
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return DosReadAt(fd, at, count, bytes);
}

// A failure may come after part of the bytes is stored. A write that takes nothing sets no errno,
// so it is reported as a full disk.
FileFailure DosWriteAt(int fd, uint64_t at, std::string_view bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(at + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FileFailed(kDosWriteFault, n < 0 ? errno : ENOSPC);
    put += static_cast<size_t>(n);
  }
  return 0;
}
