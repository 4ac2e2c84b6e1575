/*
 * Keeps the nodes' private files: lock files that are opened or made, and records that are
 * written, read, set aside or removed beside them. PrivateOpenLock or PrivateOpenDirectory walks
 * the path once and hands out a descriptor of the directory; the functions ending in At work
 * relative to it, so they stay in that directory even if its path is renamed meanwhile.
 * Descriptors handed out belong to the caller. A lock file and a record to be read are checked on
 * their open descriptor before use, and new files get their mode and group right after they are
 * made.
 */
#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/files/descriptors.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file_shared.h"

namespace {

constexpr int kPrivateOpen = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

bool TrustedOwner(const struct stat& st, const ListSharing& sharing) {
  if (st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == sharing.owner)
    return true;
  // With group writing on, the lists' group is enough whoever owns the file, so nodes running as
  // different users can accept each other's files.
  return sharing.groupWrites && st.st_gid == sharing.group;
}

// A private file as it must be: a regular file, nothing for others, made
// by someone trusted.
FileFailure CheckPrivate(int fd, const ListSharing& sharing) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  // The mask 0007 covers the bits for others: 0660 passes, 0664 is refused.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0007) != 0 || !TrustedOwner(st, sharing))
    return FileFailedBecause(kDosAccessDenied,
                             "not a private file of the nodes (a regular file of the "
                             "door's user, root or the lists' owner, nothing for others)");
  return 0;
}

// The walk to a private file: its directories as any other (file_walk.h),
// the file itself never through a link.
FileFailure WalkPrivateDirectory(std::string_view dosName, WalkedName& w) {
  return WalkPath(HostPathAsWritten(dosName), w, WalkLast::AsItStands);
}

// A link is never followed: it counts as a file the door may not use.
FileFailure OpenErrorFromErrno(int err) {
  // ELOOP is what O_NOFOLLOW gives when the last part is a link.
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
    // The owner id -1 leaves the owner as it is. The group is changed only when it differs, as in
    // a setgid directory it may already be right.
    if (fstat(fd, &st) == 0 && st.st_gid != sharing.group)
      (void)!fchown(fd, static_cast<uid_t>(-1), sharing.group);
  }
  // The umask cuts the mode given to openat, not this one: under umask 077 a 0660 file starts as
  // 0600 and gets its group bits here.
  fchmod(fd, PrivateMode(sharing));
}

}  // namespace

FileFailure DosOwnerAndMode(std::string_view dosName, uid_t& owner, gid_t& group, unsigned& mode) {
  WalkedName w;
  FileFailure err = WalkDosName(dosName, w);
  if (err != 0) return err;
  // Judged on a descriptor of the file itself (O_PATH, filled by fstat).
  int fd = -1;
  // O_PATH needs no read permission on the file itself. WalkOpen leaves the file's details in
  // `w.st`, so the descriptor can be closed before they are copied out.
  err = WalkOpen(w, O_PATH, 0, fd);
  if (err != 0) return err;
  close(fd);
  owner = w.st.st_uid;
  group = w.st.st_gid;
  // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640 becomes
  // 0640.
  mode = w.st.st_mode & 07777;
  return 0;
}

namespace {

FileFailure OpenPrivate(WalkedName& w, int flags, mode_t mode, int& fd) {
  fd = openat(w.dir, w.name.c_str(), flags | kPrivateOpen, mode);
  return fd >= 0 ? FileFailure() : OpenErrorFromErrno(errno);
}

}  // namespace

FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd) {
  int dirFd = -1;
  FileFailure err = PrivateOpenLock(dosName, sharing, fd, dirFd);
  if (dirFd >= 0) close(dirFd);
  return err;
}

// On failure both descriptors are -1; on success the caller closes both.
FileFailure PrivateOpenLock(std::string_view dosName, const ListSharing& sharing, int& fd,
                            int& dirFd) {
  fd = -1;
  dirFd = -1;
  WalkedName w;
  FileFailure err = WalkPrivateDirectory(dosName, w);
  if (err != 0) return err;
  // An existing file is opened first, and only a missing one is created. O_EXCL lets a single node
  // create it and set its mode; a node that loses that race gets EEXIST and goes round once more
  // to open the winner's file. Any other error ends the loop at once.
  for (int tries = 0; tries < 2 && fd < 0; ++tries) {
    err = OpenPrivate(w, O_RDWR | O_NONBLOCK, 0, fd);
    if (fd >= 0 || err.err != ENOENT) break;
    err = OpenPrivate(w, O_RDWR | O_CREAT | O_EXCL, PrivateMode(sharing), fd);
    if (fd >= 0) MakePrivate(fd, sharing);
    else if (err.err != EEXIST) break;  // else another node made it just now
  }
  if (fd < 0) return err;
  // Also run on a file just created, so both ways in meet the same rules.
  err = CheckPrivate(fd, sharing);
  // The caller gets a copy of its own, since the descriptor in `w` belongs to `w`.
  if (err == 0 && (dirFd = fcntl(w.dir, F_DUPFD_CLOEXEC, 0)) < 0)
    err = DosErrorFromErrno(errno);
  if (err != 0) {
    close(fd);
    fd = -1;
  }
  return err;
}

FileFailure PrivateOpenToPeek(std::string_view dosName, int& fd) {
  fd = -1;
  WalkedName w;
  FileFailure err = WalkPrivateDirectory(dosName, w);
  // O_NONBLOCK keeps the open from waiting on a named pipe. Nothing is created here, so a missing
  // file comes back as an error.
  return err != 0 ? err : OpenPrivate(w, O_RDONLY | O_NONBLOCK, 0, fd);
}

FileFailure PrivateWriteNewAt(int dirFd, std::string_view name, const ListSharing& sharing,
                              std::string_view bytes) {
  std::string file(name);
  // O_EXCL: a name already there is an error, and its contents stay untouched.
  int fd = openat(dirFd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | kPrivateOpen,
                  PrivateMode(sharing));
  if (fd < 0) return OpenErrorFromErrno(errno);
  MakePrivate(fd, sharing);
  FileFailure err;
  // Success is reported only after the data has been synced to the disk, not merely written.
  if (!WriteAllToFile(fd, bytes.data(), bytes.size()) || fdatasync(fd) != 0)
    err = kDosWriteFault;
  // On Linux a close broken off by EINTR has still released the descriptor, so it is no failure
  // and is not tried again.
  if (close(fd) != 0 && errno != EINTR && err == 0) err = kDosWriteFault;
  // Reached only when the file was created above, so a failed write leaves no half-written record
  // under the name.
  if (err != 0) unlinkat(dirFd, file.c_str(), 0);
  return err;
}

FileFailure PrivateReadAt(int dirFd, std::string_view name, const ListSharing& sharing,
                          size_t maxSize, std::string& bytes, bool& exists) {
  bytes.clear();
  exists = false;
  std::string file(name);
  int fd = openat(dirFd, file.c_str(), O_RDONLY | O_NONBLOCK | kPrivateOpen);
  // A missing file is a success with `exists` false and `bytes` empty; callers must look at
  // `exists` to tell it from an empty file.
  if (fd < 0 && errno == ENOENT) return 0;
  if (fd < 0) return OpenErrorFromErrno(errno);
  exists = true;
  FileFailure err = CheckPrivate(fd, sharing);
  if (err == 0) {
    // One byte more than allowed is asked for, so the caller can spot a file that is too long:
    // with a `maxSize` of 100, a result of 101 bytes means there was more than fits.
    bytes.resize(maxSize + 1);
    long got = DosReadUpTo(fd, bytes.data(), bytes.size());
    if (got < 0) err = kDosReadFault;
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  }
  close(fd);
  return err;
}

FileFailure PrivateRemoveAt(int dirFd, std::string_view name) {
  std::string file(name);
  // A file already gone counts as removed, so two nodes may both try.
  if (unlinkat(dirFd, file.c_str(), 0) != 0 && errno != ENOENT)
    return DosErrorFromErrno(errno);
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

FileFailure PrivateSetAsideAt(int dirFd, std::string_view name, std::string& keptAs) {
  keptAs.clear();
  std::string file(name);
  std::string base = file + "." + UtcStamp();
  // The first try is NAME.STAMP, then NAME.STAMP-2 up to NAME.STAMP-999, for records set aside
  // within the same second. Only a taken name leads to the next try; `keptAs` stays empty unless a
  // rename worked.
  for (int n = 1; n < 1000; ++n) {
    std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
    // RENAME_NOREPLACE: a record set aside before keeps its name.
    if (renameat2(dirFd, file.c_str(), dirFd, kept.c_str(), RENAME_NOREPLACE) == 0) {
      keptAs = kept;
      return 0;
    }
    if (errno != EEXIST) return WriteErrorFromErrno(errno);
  }
  return kDosAccessDenied;
}

// The file itself need not exist: `name` is then the name to create it under, otherwise the name
// as it stands in the directory, which may differ in case from the one asked for.
FileFailure PrivateOpenDirectory(std::string_view dosName, int& dirFd, std::string& name) {
  dirFd = -1;
  WalkedName w;
  FileFailure err = WalkPrivateDirectory(dosName, w);
  if (err != 0) return err;
  if ((dirFd = fcntl(w.dir, F_DUPFD_CLOEXEC, 0)) < 0) return DosErrorFromErrno(errno);
  name = w.name;
  return 0;
}
