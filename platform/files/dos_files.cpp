#include "platform/files/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"

namespace {

FileFailure lastFailure;


bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The directory a drive letter stands for, without a trailing `/` (so the
// root is the empty string).
std::string DriveDirectory(char letter) {
  char var[] = "DIALROLL_DRIVE_X";
  var[sizeof var - 2] = AsciiUpper(letter);
  const char* dir = std::getenv(var);
  std::string base = (dir != nullptr && *dir != '\0') ? dir : "/";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Looks in `dir` for an entry named `part` but for the case of letters. Of
// several, the smallest name wins, so the choice does not depend on the
// order of the directory.
bool FindIgnoringCase(const std::string& dir, std::string_view part,
                      std::string& found) {
  bool any = false;
  for (const std::string& name : DirectoryNames(dir.empty() ? "." : dir)) {
    if (!SameIgnoringCase(name, part)) continue;
    if (!any || name < found) found = name;
    any = true;
  }
  return any;
}

// Adds `part` to `path` as it exists: as written when it does, else under a
// name differing only in case. Gives whether the part exists.
bool AddExistingPart(std::string& path, std::string_view part) {
  std::string asWritten = JoinPath(path, part);
  struct stat st;
  if (part == "." || part == ".." || lstat(asWritten.c_str(), &st) == 0 ||
      errno != ENOENT) {
    path = asWritten;
    return true;
  }
  std::string found;
  if (!FindIgnoringCase(path, part, found)) {
    path = asWritten;
    return false;
  }
  path = JoinPath(path, found);
  return true;
}

// Resolves `dosName` and refuses what can't be opened as an existing file
// for writing: a missing one (2), a directory, a read-only file or a link
// another user may have planted (5).
int ResolveExistingWritable(std::string_view dosName, std::string& hostPath) {
  bool exists = false;
  int err = ResolveDosName(dosName, hostPath, exists);
  if (err != 0) return err;
  if (!exists) return FileFailed(kDosFileNotFound, ENOENT);
  if (PlantedLink(hostPath)) return RefusePlantedLink();
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileFailed(kDosAccessDenied, EISDIR);
  if ((st.st_mode & 0222) == 0) return FileFailed(kDosAccessDenied, EACCES);
  return 0;
}

}  // namespace

std::string HostPathAsWritten(std::string_view dosName) {
  std::string path;
  if (dosName.size() >= 2 && IsAsciiLetter(dosName[0]) && dosName[1] == ':') {
    path = DriveDirectory(dosName[0]);
    dosName.remove_prefix(2);
    if (dosName.empty() || (dosName[0] != '\\' && dosName[0] != '/')) {
      path += '/';
    }
  }
  size_t from = path.size();
  path += dosName;
  for (size_t i = from; i < path.size(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  return path;
}

int ResolveDosName(std::string_view dosName, std::string& hostPath,
                   bool& exists) {
  std::string written = HostPathAsWritten(dosName);
  std::vector<std::string_view> parts;
  std::string_view rest = written;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string path = (!written.empty() && written[0] == '/') ? "/" : "";
  exists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool found = AddExistingPart(path, parts[i]);
    if (i + 1 == parts.size()) {
      exists = found;
    } else if (!found || !IsDirectory(path)) {
      hostPath = written;
      exists = false;
      return FileFailed(kDosPathNotFound, found ? ENOTDIR : ENOENT);
    }
  }
  hostPath = path.empty() ? "." : path;
  return 0;
}

std::string HostPathOf(std::string_view dosName) {
  std::string path;
  bool exists = false;
  ResolveDosName(dosName, path, exists);
  return path;
}

DosEntry DosEntryAt(std::string_view dosName, std::string& hostPath) {
  bool exists = false;
  if (ResolveDosName(dosName, hostPath, exists) != 0 || !exists) return DosEntry::Missing;
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return DosEntry::Missing;
  return S_ISDIR(st.st_mode) ? DosEntry::Directory : DosEntry::Other;
}

FileFailure LastFileFailure() { return lastFailure; }

int FileFailed(int dosError, int err) {
  lastFailure = {dosError, err, nullptr};
  return dosError;
}

int FileFailedBecause(int dosError, const char* reason) {
  lastFailure = {dosError, 0, reason};
  return dosError;
}

std::string FailureReason(int dosError) { return FailureReason(dosError, lastFailure); }

std::string FailureReason(int dosError, const FileFailure& failure) {
  if (failure.dosError == dosError && failure.text != nullptr) return failure.text;
  if (failure.dosError == dosError && failure.err != 0) return std::strerror(failure.err);
  switch (dosError) {
    case kDosReadFault:
      return "the file ends before the record does";
    case kDosWriteFault:
      return "fewer bytes were stored than written";
    case kDosFileNotFound:
    case kDosPathNotFound:
      return std::strerror(ENOENT);
    case kDosTooManyOpenFiles:
      return std::strerror(EMFILE);
    case kDosNotEnoughMemory:
      return std::strerror(ENOMEM);
    default:
      return std::strerror(EACCES);
  }
}

namespace {

int DosErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EIO:
      return kDosReadFault;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDosWriteFault;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EEXIST and the rest
      return kDosAccessDenied;
  }
}

}  // namespace

int DosErrorFromErrno(int err) { return FileFailed(DosErrorOf(err), err); }

bool PlantedLink(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat where;
    if (link.st_uid != geteuid() && link.st_uid != 0 &&
        stat(dir.c_str(), &where) == 0 && (where.st_mode & S_IWOTH) != 0)
      return true;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return false;
    std::string next(target, static_cast<size_t>(n));
    path = next[0] == '/' || slash == std::string::npos ? next : dir + next;
  }
  return false;
}

int RefusePlantedLink() {
  return FileFailedBecause(kDosAccessDenied,
                           "a symbolic link another user may have planted (not followed)");
}

bool HasReadOnlyAttribute(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

int DosOpenReadWrite(std::string_view dosName, int& fd) {
  fd = -1;
  std::string path;
  int err = ResolveExistingWritable(dosName, path);
  if (err != 0) return err;
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  return fd < 0 ? DosErrorFromErrno(errno) : 0;
}

int DosReadRecord(int fd, void* record, size_t size) {
  long got = DosReadUpTo(fd, record, size);
  if (got == static_cast<long>(size)) return 0;
  return FileFailed(kDosReadFault, got < 0 ? errno : 0);
}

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

int DosClose(int fd) {
  if (fd < 0) return 0;
  // Linux releases the descriptor even when close is interrupted.
  if (close(fd) != 0 && errno != EINTR) return FileFailed(kDosWriteFault, errno);
  return 0;
}

void DosDelete(std::string_view dosName) {
  std::string path;
  bool exists = false;
  if (ResolveDosName(dosName, path, exists) != 0 || !exists) return;
  // As in DOS, a read-only file is not deleted.
  if (HasReadOnlyAttribute(path)) return;
  unlink(path.c_str());
}

int DosTryLockExclusive(int fd, bool& taken) {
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

bool FileExists(std::string_view dosName) {
  if (dosName.empty()) return false;
  int fd = -1;
  if (DosOpenReadWrite(dosName, fd) != kDosOk) return false;
  return DosClose(fd) == kDosOk;
}

int DosReadAt(int fd, uint64_t at, size_t count, std::string& bytes) {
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

int DosWriteAt(int fd, uint64_t at, std::string_view bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(at + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FileFailed(kDosWriteFault, n < 0 ? errno : ENOSPC);
    put += static_cast<size_t>(n);
  }
  return 0;
}
