#include "platform/files/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_failure.h"
#include "platform/files/group_members.h"

WalkedName::WalkedName(WalkedName&& other) noexcept { *this = std::move(other); }

WalkedName& WalkedName::operator=(WalkedName&& other) noexcept {
  if (this == &other) return *this;
  if (dir >= 0) close(dir);
  dir = std::exchange(other.dir, -1);
  name = std::move(other.name);
  path = std::move(other.path);
  exists = other.exists;
  st = other.st;
  return *this;
}

WalkedName::~WalkedName() {
  if (dir >= 0) close(dir);
}

bool LinkMayBePlanted(uid_t linkOwner, const struct stat& dir) {
  uid_t me = geteuid();
  if (linkOwner == me || linkOwner == 0) return false;
  if (dir.st_uid != me && dir.st_uid != 0) return true;
  if ((dir.st_mode & S_IWOTH) != 0) return true;
  return (dir.st_mode & S_IWGRP) != 0 && GroupHasOtherMember(dir.st_gid, me);
}

namespace {

constexpr int kPartOpen = O_PATH | O_NOFOLLOW | O_CLOEXEC;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Looks in the directory open as `dir` for an entry named `part` but for
// the case of letters, reading the directory through its own descriptor.
// Of several, the smallest name wins, so the choice does not depend on the
// directory's order.
bool FindIgnoringCase(int dir, const std::string& part, std::string& found) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  bool any = false;
  while (dirent* entry = readdir(d)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !SameIgnoringCase(name, part)) continue;
    if (!any || name < found) found = name;
    any = true;
  }
  closedir(d);
  return any;
}

void Replace(int& fd, int next) {
  int saved = errno;
  if (fd >= 0) close(fd);
  fd = next;
  errno = saved;
}

std::string Joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// The walk under way: the directory reached, its path for messages, the
// parts still to go and the links followed so far.
struct Walk {
  int dir = -1;
  std::string dirPath;
  std::deque<std::string> parts;
  int links = 0;
  bool followLast = true;
};

void PushParts(Walk& k, std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(std::string(part));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  k.parts.insert(k.parts.begin(), parts.begin(), parts.end());
}

// Starts at the root for an absolute path, else at the working directory.
bool StartAt(Walk& k, std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  Replace(k.dir, open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  k.dirPath.assign(absolute ? 1 : 0, '/');
  return k.dir >= 0;
}

// The link open as `link` (standing in `k.dir`, whose facts are `dirSt`):
// refused, or its target read once and put in front of the parts to go.
FileFailure FollowLink(Walk& k, int link, const struct stat& linkSt, const struct stat& dirSt) {
  if (LinkMayBePlanted(linkSt.st_uid, dirSt)) return RefusePlantedLink();
  if (++k.links > kMostLinksFollowed) return DosErrorFromErrno(ELOOP);
  char target[4096];
  ssize_t n = readlinkat(link, "", target, sizeof target);
  if (n < 0) return DosErrorFromErrno(errno);
  if (n == 0 || n == static_cast<ssize_t>(sizeof target)) return DosErrorFromErrno(ENOENT);
  std::string_view to(target, static_cast<size_t>(n));
  if (to[0] == '/' && !StartAt(k, to)) return DosErrorFromErrno(errno);
  PushParts(k, to);
  return 0;
}

// Opens the next part in `k.dir` as it stands, without following it: as
// written, else under a name differing only in case. `part` becomes the
// name found; -1 with errno set when there is none.
int OpenPart(Walk& k, std::string& part) {
  int fd = openat(k.dir, part.c_str(), kPartOpen);
  if (fd >= 0 || errno != ENOENT || part == "." || part == "..") return fd;
  std::string found;
  if (!FindIgnoringCase(k.dir, part, found)) {
    errno = ENOENT;
    return -1;
  }
  part = found;
  return openat(k.dir, part.c_str(), kPartOpen);
}

// A network file system (GlusterFS's FUSE client) answers ESTALE for a
// name whose file another machine replaced since this one last looked it
// up, and an O_PATH open keeps that old lookup. A look at the name itself
// (fstatat) makes the kernel look it up anew (LOOKUP_REVAL) after such an
// answer; then it is opened again. Gives the new descriptor, or -1.
int OpenPartAgain(Walk& k, const std::string& part, int stale) {
  close(stale);
  struct stat st;
  (void)fstatat(k.dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  return openat(k.dir, part.c_str(), kPartOpen);
}

// Walks the parts still to go. The last part that is no link (or is
// missing) ends it, and is handed over with its directory.
FileFailure Go(Walk& k, WalkedName& w) {
  while (!k.parts.empty()) {
    std::string part = std::move(k.parts.front());
    k.parts.pop_front();
    bool last = k.parts.empty();
    struct stat dirSt, st;
    if (fstat(k.dir, &dirSt) != 0) return DosErrorFromErrno(errno);
    int fd = OpenPart(k, part);
    if (fd < 0 && errno == ENOENT && last) {
      w.exists = false;
      w.name = part;
      break;
    }
    if (fd < 0 && !last && (errno == ENOENT || errno == ENOTDIR))
      return FileFailed(kDosPathNotFound, errno);
    if (fd < 0) return DosErrorFromErrno(errno);
    bool looked = fstat(fd, &st) == 0;
    if (!looked && errno == ESTALE && (fd = OpenPartAgain(k, part, fd)) >= 0)
      looked = fstat(fd, &st) == 0;
    if (!looked) {
      Replace(fd, -1);
      return DosErrorFromErrno(errno);
    }
    if (S_ISLNK(st.st_mode) && (!last || k.followLast)) {
      FileFailure err = FollowLink(k, fd, st, dirSt);
      close(fd);
      if (err != 0) return err;
      if (k.parts.empty()) k.parts.push_back(".");  // a link to "/"
      continue;
    }
    if (last) {
      close(fd);
      w.exists = true;
      w.st = st;
      w.name = part;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      return FileFailed(kDosPathNotFound, ENOTDIR);
    }
    Replace(k.dir, fd);
    k.dirPath = Joined(k.dirPath, part);
  }
  w.path = Joined(k.dirPath, w.name);
  Replace(w.dir, std::exchange(k.dir, -1));
  return 0;
}

FileFailure WalkFrom(Walk& k, WalkedName& w) {
  FileFailure err = Go(k, w);
  if (k.dir >= 0) close(k.dir);
  return err;
}

// --- Directories kept while the nodes' lock is held ------------------------
//
// Between WalkKeepDirectories(true) and (false), the directory a walk of an
// absolute path ended in (reached through no link) is kept open under the
// path as written, and a later walk of a name in it starts there: one
// openat instead of a walk from "/". The directory is the one the first
// walk judged, whatever is renamed or planted since.
bool keepDirectories = false;
std::vector<std::pair<std::string, int>> keptDirectories;

// The directory part of an absolute path with no "." or ".." parts and no
// empty ones, "" for any other.
std::string PlainDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos || slash == 0 ||
      slash + 1 == path.size())
    return "";
  std::string dir = path.substr(0, slash);
  if (dir.find("//") != std::string::npos || dir.find("/./") != std::string::npos ||
      dir.find("/../") != std::string::npos || dir.ends_with("/.") || dir.ends_with("/.."))
    return "";
  return dir;
}

int KeptDirectory(const std::string& dir) {
  for (const auto& [path, fd] : keptDirectories)
    if (path == dir) return fd;
  return -1;
}

void Keep(const std::string& dir, const WalkedName& w) {
  if (dir.empty() || KeptDirectory(dir) >= 0 || keptDirectories.size() >= 8) return;
  int fd = fcntl(w.dir, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) keptDirectories.emplace_back(dir, fd);
}

}  // namespace

void WalkKeepDirectories(bool keep) {
  keepDirectories = keep;
  if (keep) return;
  for (auto& [path, fd] : keptDirectories) close(fd);
  keptDirectories.clear();
}

namespace {

FileFailure WalkOnce(const std::string& hostPath, WalkedName& w, WalkLast last) {
  w = WalkedName{};
  Walk k;
  k.followLast = last == WalkLast::Followed;
  std::string dir = keepDirectories ? PlainDirectoryOf(hostPath) : "";
  int kept = dir.empty() ? -1 : KeptDirectory(dir);
  if (kept >= 0) {
    k.dir = fcntl(kept, F_DUPFD_CLOEXEC, 0);
    if (k.dir < 0) return DosErrorFromErrno(errno);
    k.dirPath = dir;
    k.parts.push_back(hostPath.substr(dir.size() + 1));
    return WalkFrom(k, w);
  }
  if (!StartAt(k, hostPath)) return DosErrorFromErrno(errno);
  PushParts(k, hostPath);
  if (k.parts.empty()) k.parts.push_back(".");  // the root or the working directory itself
  FileFailure err = WalkFrom(k, w);
  if (err == 0 && !dir.empty() && k.links == 0) Keep(dir, w);
  return err;
}

}  // namespace

FileFailure WalkPath(const std::string& hostPath, WalkedName& w, WalkLast last) {
  return WalkOnce(hostPath, w, last);
}

namespace {

// Walks on from the name `w` ended at, in its own directory, following it
// when it is a link; `w` becomes what the walk ends at.
FileFailure GoOnFrom(WalkedName& w) {
  if (w.dir < 0) return kDosAccessDenied;
  Walk k;
  k.dir = fcntl(w.dir, F_DUPFD_CLOEXEC, 0);
  if (k.dir < 0) return DosErrorFromErrno(errno);
  k.dirPath = w.path.substr(0, w.path.size() - w.name.size());
  k.parts.push_back(w.name);
  WalkedName next;
  if (FileFailure err = WalkFrom(k, next); err != 0) return err;
  w = std::move(next);
  return 0;
}

}  // namespace

FileFailure WalkFollow(WalkedName& w) {
  if (!w.exists || !S_ISLNK(w.st.st_mode)) return 0;
  return GoOnFrom(w);
}

FileFailure WalkOpen(WalkedName& w, int flags, mode_t mode, int& fd) {
  fd = -1;
  if (w.dir < 0) return kDosAccessDenied;
  constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int tries = 0; tries <= kMostLinksFollowed; ++tries) {
    fd = openat(w.dir, w.name.c_str(), flags | kAlways, mode);
    if (fd >= 0) break;
    if (errno == ENXIO) return FileFailedBecause(kDosAccessDenied, "a named pipe that nobody reads");
    if (errno != ELOOP) return DosErrorFromErrno(errno);
    // The name became a link after the walk: judged and followed as the
    // walk does, from the same directory.
    if (FileFailure err = GoOnFrom(w); err != 0) return err;
  }
  if (fd < 0) return DosErrorFromErrno(ELOOP);
  if (fstat(fd, &w.st) != 0) {
    FileFailure err = DosErrorFromErrno(errno);
    close(fd);
    fd = -1;
    return err;
  }
  w.exists = true;
  return 0;
}

FileFailure WalkOpenDirectory(WalkedName& w, int& fd) {
  fd = -1;
  if (!w.exists) return FileFailed(kDosPathNotFound, ENOENT);
  if (!S_ISDIR(w.st.st_mode)) return FileFailed(kDosPathNotFound, ENOTDIR);
  return WalkOpen(w, O_RDONLY | O_DIRECTORY, 0, fd);
}

FileFailure WalkRemove(const WalkedName& w) {
  if (w.dir < 0) return kDosAccessDenied;
  if (unlinkat(w.dir, w.name.c_str(), 0) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
  return 0;
}
