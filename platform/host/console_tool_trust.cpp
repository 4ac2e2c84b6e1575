#include "platform/host/console_tool_trust.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files/file_owner.h"
#include "platform/host/console_socket.h"

namespace {

constexpr std::string_view kTmpPrefix = "/tmp/dialroll-";
constexpr std::string_view kRunUser = "/run/user/";
constexpr std::string_view kRunUserEnd = "/dialroll";

// A uid written in decimal with no leading zero, as std::to_string writes it.
bool ParseUid(std::string_view text, uid_t& uid) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value >= kAnyOwner || std::to_string(value) != text) return false;
  uid = static_cast<uid_t>(value);
  return true;
}

// The names in `dir` that give a uid after `prefix`.
std::vector<std::pair<uid_t, std::string>> UidNames(const char* dir, std::string_view prefix) {
  std::vector<std::pair<uid_t, std::string>> found;
  for (std::string& name : DirectoryNames(dir)) {
    std::string_view text = name;
    uid_t uid;
    if (text.substr(0, prefix.size()) == prefix && ParseUid(text.substr(prefix.size()), uid))
      found.emplace_back(uid, std::move(name));
  }
  return found;
}

std::string Owned(uid_t uid) { return "uid " + std::to_string(uid); }

}  // namespace

bool UidOfRunDirName(const std::string& dir, uid_t& uid) {
  std::string_view path = dir;
  if (path.substr(0, kTmpPrefix.size()) == kTmpPrefix)
    return ParseUid(path.substr(kTmpPrefix.size()), uid);
  bool runUser = path.substr(0, kRunUser.size()) == kRunUser &&
                 path.size() >= kRunUser.size() + kRunUserEnd.size() &&
                 path.substr(path.size() - kRunUserEnd.size()) == kRunUserEnd;
  if (!runUser) return false;
  path.remove_prefix(kRunUser.size());
  path.remove_suffix(kRunUserEnd.size());
  return ParseUid(path, uid);
}

std::vector<std::string> EveryUsersRunDirs() {
  // By uid; a user's runtime directory before /tmp, the door's own order.
  std::vector<std::pair<std::pair<uid_t, int>, std::string>> dirs;
  for (const auto& [uid, name] : UidNames("/run/user", "")) {
    std::string dir = std::string(kRunUser) + name + std::string(kRunUserEnd);
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) dirs.push_back({{uid, 0}, dir});
  }
  for (const auto& [uid, name] : UidNames("/tmp", "dialroll-"))
    dirs.push_back({{uid, 1}, "/tmp/" + name});
  std::sort(dirs.begin(), dirs.end());
  std::vector<std::string> paths;
  for (auto& d : dirs) paths.push_back(std::move(d.second));
  return paths;
}

uid_t RunDirOwnerWanted(const std::string& dir) {
  if (geteuid() != 0) return geteuid();
  if (RunDirNamed()) return kAnyOwner;
  uid_t named;
  return UidOfRunDirName(dir, named) ? named : geteuid();
}

bool ConsoleTrustsRunDir(const std::string& dir, uid_t& owner, HostFailure& failure) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    failure.why = "cannot use console directory " + dir + ": " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    failure.why = "console directory is not a directory: " + dir;
  } else if (owner != kAnyOwner && st.st_uid != owner) {
    failure.why = "console directory belongs to another user: " + dir + " is " + Owned(st.st_uid) +
          "'s, not " + Owned(owner) + "'s";
  } else if ((st.st_mode & 077) != 0) {
    failure.why = "console directory is open to other users: " + dir;
  } else {
    owner = st.st_uid;
    return true;
  }
  return false;
}

bool ListenerOf(int fd, uid_t& uid, pid_t& pid) {
  ucred peer = {};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  uid = peer.uid;
  pid = peer.pid;
  return true;
}
