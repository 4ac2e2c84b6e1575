#include "platform/files/file_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/file_failure.h"
#include "platform/files/file_walk.h"

namespace {

constexpr int kLinksToFollow = 40;  // as the kernel's own limit

// Opens the next part of a path under `dir` without following it. Gives
// the descriptor (O_PATH), or -1 with errno set.
int OpenPart(int dir, const std::string& part) {
  return openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int Resolve(int dir, std::string_view path, int linksLeft, bool& untrusted);

// `link` is an open symbolic link found in `dir`: gives its target, opened
// through the same rules, when root made the link. The target is read from
// the link that was checked, so no other link can take its place meanwhile.
int FollowLink(int dir, int link, const struct stat& st, int linksLeft, bool& untrusted) {
  if (st.st_uid != 0 || linksLeft == 0) {
    untrusted = st.st_uid != 0;
    errno = ELOOP;
    return -1;
  }
  char target[4096];
  ssize_t n = readlinkat(link, "", target, sizeof target);
  if (n < 0 || n == static_cast<ssize_t>(sizeof target)) {
    if (n >= 0) errno = ENAMETOOLONG;
    return -1;
  }
  return Resolve(dup(dir), std::string_view(target, static_cast<size_t>(n)), linksLeft - 1,
                 untrusted);
}

// Opens `path` below the directory `dir` (which it takes over; an absolute
// path starts at the root), part by part, following root's links only.
int Resolve(int dir, std::string_view path, int linksLeft, bool& untrusted) {
  if (!path.empty() && path[0] == '/') {
    close(dir);
    dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  while (dir >= 0) {
    while (!path.empty() && path[0] == '/') path.remove_prefix(1);
    if (path.empty()) return dir;
    size_t end = path.find('/');
    std::string part(path.substr(0, end));
    path.remove_prefix(end == std::string_view::npos ? path.size() : end);
    int next = OpenPart(dir, part);
    struct stat st;
    if (next >= 0 && fstat(next, &st) == 0 && S_ISLNK(st.st_mode)) {
      int target = FollowLink(dir, next, st, linksLeft, untrusted);
      int saved = errno;
      close(next);
      next = target;
      errno = saved;
    }
    int saved = errno;
    close(dir);
    errno = saved;
    dir = next;
  }
  return -1;
}

}  // namespace

namespace {

PathFacts FactsOf(const std::string& path, WalkLast last) {
  PathFacts facts;
  WalkedName w;
  if (FileFailure walk = WalkPath(path, w, last); walk != 0) {
    facts.failure = HostFailureOfFile(walk);
    return facts;
  }
  if (!w.exists) {
    facts.failure = HostFailureOf(ENOENT);
    return facts;
  }
  facts.found = true;
  facts.directory = S_ISDIR(w.st.st_mode);
  facts.regular = S_ISREG(w.st.st_mode);
  facts.link = S_ISLNK(w.st.st_mode);
  facts.owner = w.st.st_uid;
  facts.group = w.st.st_gid;
  facts.mode = w.st.st_mode & 07777;
  return facts;
}

// Whether this user may reach `path` for `mode` (access(2)'s R_OK, W_OK,
// X_OK), asked of the name the walk found in its directory.
bool MayAccess(const std::string& path, int mode) {
  WalkedName w;
  return WalkPath(path, w) == 0 && w.exists && faccessat(w.dir, w.name.c_str(), mode, 0) == 0;
}

}  // namespace

PathFacts LookAt(const std::string& path) { return FactsOf(path, WalkLast::Followed); }

PathFacts LookAtItself(const std::string& path) { return FactsOf(path, WalkLast::AsItStands); }

bool IsSymbolicLink(const std::string& path) { return LookAtItself(path).link; }

bool IsDirectory(const std::string& path) { return LookAt(path).directory; }

bool IsLinkToNothing(const std::string& path) {
  WalkedName w;
  if (WalkPath(path, w, WalkLast::AsItStands) != 0 || !w.exists || !S_ISLNK(w.st.st_mode))
    return false;
  return WalkFollow(w) == 0 && !w.exists;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  WalkedName w;
  int fd = -1;
  if (WalkPath(dir, w) != 0 || WalkOpenDirectory(w, fd) != 0) return names;
  if (DIR* d = fdopendir(fd)) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  } else {
    close(fd);
  }
  return names;
}

bool MayWriteInDirectory(const std::string& path) { return MayAccess(path, W_OK | X_OK); }

bool MayRun(const std::string& path) { return MayAccess(path, X_OK); }

bool MayReadAndWrite(const std::string& path) { return MayAccess(path, R_OK | W_OK); }

bool MakeDirectory(const std::string& path, HostFailure& failure) {
  WalkedName w;  // a link at the last part is not followed, as mkdir does not
  if (FileFailure walk = WalkPath(path, w, WalkLast::AsItStands); walk != 0) {
    failure = HostFailureOfFile(walk);
    return false;
  }
  if (mkdirat(w.dir, w.name.c_str(), 0777) == 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

GiveResult GiveToUser(const std::string& path, uid_t uid, gid_t gid,
                      uid_t& formerOwner, HostFailure& failure) {
  bool untrusted = false;
  int fd = Resolve(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), path, kLinksToFollow, untrusted);
  if (fd < 0) {
    int err = errno;
    failure = HostFailureOf(err);
    if (untrusted) return GiveResult::kUntrustedLink;
    return err == ENOENT ? GiveResult::kMissing : GiveResult::kFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    failure = HostFailureOf(errno);
    close(fd);
    return GiveResult::kFailed;
  }
  formerOwner = st.st_uid;
  GiveResult result = GiveResult::kGiven;
  if (st.st_uid == uid) {
    result = GiveResult::kAlreadyTheirs;
  } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    result = GiveResult::kNotAFile;
  } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    result = GiveResult::kHardLinked;
  } else if (fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0) {
    failure = HostFailureOf(errno);
    result = GiveResult::kFailed;
  }
  close(fd);
  return result;
}
