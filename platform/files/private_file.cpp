#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/files/dos_files.h"
#include "platform/files/text_file_shared.h"
#include "platform/files/write_all.h"

namespace {

constexpr int kPrivateOpen = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

bool TrustedOwner(const struct stat& st, const ListSharing& sharing) {
  if (st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == sharing.owner)
    return true;
  return sharing.groupWrites && st.st_gid == sharing.group;
}

// A private file as it must be: a regular file, nothing for others, made
// by someone trusted.
int CheckPrivate(int fd, const ListSharing& sharing) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0007) != 0 || !TrustedOwner(st, sharing))
    return FileFailedBecause(kDosAccessDenied,
                             "not a private file of the nodes (a regular file of the "
                             "door's user, root or the lists' owner, nothing for others)");
  return 0;
}

// A link is never followed: it counts as a file the door may not use.
int OpenErrorFromErrno(int err) {
  if (err == ELOOP)
    return FileFailedBecause(kDosAccessDenied, "a symbolic link, never followed here");
  return DosErrorFromErrno(err);
}

// The mode the private files are given: 0600, or 0660 for a group.
mode_t PrivateMode(const ListSharing& sharing) {
  return sharing.groupWrites ? 0660 : 0600;
}

// The new file's mode (whatever the umask) and the lists' group.
void MakePrivate(int fd, const ListSharing& sharing) {
  if (sharing.groupWrites) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_gid != sharing.group)
      (void)!fchown(fd, static_cast<uid_t>(-1), sharing.group);
  }
  fchmod(fd, PrivateMode(sharing));
}

}  // namespace

int ListSharingOf(std::string_view plainListName, ListSharing& sharing) {
  sharing = ListSharing{};
  std::string path;
  bool exists = false;
  int err = ResolveDosName(plainListName, path, exists);
  if (err != 0) return err;
  if (PlantedLink(path)) return RefusePlantedLink();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  sharing.owner = st.st_uid;
  sharing.group = st.st_gid;
  sharing.groupWrites = (st.st_mode & 0020) != 0;
  return 0;
}

int PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd) {
  fd = -1;
  std::string path;
  bool exists = false;
  int err = ResolveDosName(dosName, path, exists);
  if (err != 0) return err;
  for (int tries = 0; tries < 2 && fd < 0; ++tries) {
    fd = open(path.c_str(), O_RDWR | kPrivateOpen);
    if (fd >= 0 || errno != ENOENT) break;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kPrivateOpen,
              PrivateMode(sharing));
    if (fd >= 0) MakePrivate(fd, sharing);
    else if (errno != EEXIST) break;  // else another node made it just now
  }
  if (fd < 0) return OpenErrorFromErrno(errno);
  err = CheckPrivate(fd, sharing);
  if (err != 0) {
    close(fd);
    fd = -1;
  }
  return err;
}

int PrivateWriteNew(std::string_view dosName, const ListSharing& sharing,
                    std::string_view bytes) {
  std::string path;
  bool exists = false;
  int err = ResolveDosName(dosName, path, exists);
  if (err != 0) return err;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kPrivateOpen,
                PrivateMode(sharing));
  if (fd < 0) return OpenErrorFromErrno(errno);
  MakePrivate(fd, sharing);
  if (!WriteAll(fd, bytes.data(), bytes.size()) || fdatasync(fd) != 0)
    err = kDosWriteFault;
  if (close(fd) != 0 && errno != EINTR && err == 0) err = kDosWriteFault;
  if (err != 0) unlink(path.c_str());
  return err;
}

int PrivateRead(std::string_view dosName, const ListSharing& sharing,
                size_t maxSize, std::string& bytes, bool& exists) {
  bytes.clear();
  std::string path;
  int err = ResolveDosName(dosName, path, exists);
  if (err != 0 || !exists) return err;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | kPrivateOpen);
  if (fd < 0 && errno == ENOENT) {
    exists = false;
    return 0;
  }
  if (fd < 0) return OpenErrorFromErrno(errno);
  err = CheckPrivate(fd, sharing);
  if (err == 0) {
    bytes.resize(maxSize + 1);
    long got = DosReadUpTo(fd, bytes.data(), bytes.size());
    if (got < 0) err = kDosReadFault;
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  }
  close(fd);
  return err;
}

int PrivateRemove(std::string_view dosName) {
  std::string path;
  bool exists = false;
  int err = ResolveDosName(dosName, path, exists);
  if (err != 0 || !exists) return err;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
  return 0;
}

namespace {

// "YYYYMMDD-hhmmss" of now, in UTC.
std::string UtcStamp() {
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
           utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return stamp;
}

}  // namespace

int PrivateSetAside(std::string_view dosName, std::string& keptAs) {
  keptAs.clear();
  std::string path;
  bool exists = false;
  int err = ResolveDosName(dosName, path, exists);
  if (err != 0) return err;
  if (!exists) return kDosFileNotFound;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return DosErrorFromErrno(errno);
  std::string base = name + "." + UtcStamp();
  err = kDosAccessDenied;
  for (int n = 1; n < 1000; ++n) {
    std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
    // RENAME_NOREPLACE: a record set aside before keeps its name.
    if (renameat2(dirFd, name.c_str(), dirFd, kept.c_str(), RENAME_NOREPLACE) == 0) {
      keptAs = kept;
      err = 0;
      break;
    }
    if (errno != EEXIST) {
      err = WriteErrorFromErrno(errno);
      break;
    }
  }
  close(dirFd);
  return err;
}
