/*
 * Offers and reaches a door's console over a Unix socket in a directory that is checked for owner
 * and mode. The listening side prepares the directory before it binds, and later removes the
 * socket by the identity kept in its ConsoleListener; the connecting side only checks the
 * directory. The directory checks give an empty string for success, whereas ConsoleSocketPath
 * gives one for a name it can't use.
 */
#include "platform/console_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The name must leave room for a final zero byte, which the cleared address supplies: with
  // Linux's 108-byte sun_path, 107 bytes fit.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int NewSocket(int flags = 0) { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

// Binds with the mode 0600 from the start: no moment in which another
// user could connect (the directory keeps them out as well).
bool BindPrivate(int fd, const sockaddr_un& address) {
  // The socket file gets 0777 less the umask: without 0177 that is 0600. The umask belongs to the
  // whole process, so the old one is put back at once.
  mode_t old = umask(0177);
  int r = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old);
  return r == 0;
}

// Someone listens on `address` now (a full backlog counts: never waits).
bool SomeoneListens(const sockaddr_un& address) {
  int probe = NewSocket(SOCK_NONBLOCK);
  if (probe < 0) return false;
  bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
              errno == EAGAIN;
  close(probe);
  return live;
}

std::string Describe(const char* what, const std::string& dir) {
  return std::string(what) + " " + dir;
}

// The rules both sides share: a real directory (no symlink), no write for
// group or others, owned by this user (or, with `rootToo`, by root).
// Root's console trusts any owner.
std::string JudgeRunDir(const std::string& dir, bool rootToo, bool noGroupOrOther) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0)
    return Describe("cannot use console directory", dir) + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return Describe("console directory is not a directory:", dir);
  bool trusted = st.st_uid == geteuid() || (rootToo && (st.st_uid == 0 || geteuid() == 0));
  if (!trusted)
    return Describe("console directory belongs to another user:", dir);
  // PrepareRunDir forbids every group and other bit, CheckRunDir only their write bits: 0755 & 077
  // is 055 and refused, 0755 & 022 is 0 and passes.
  mode_t forbidden = noGroupOrOther ? 077 : 022;
  if ((st.st_mode & forbidden) != 0)
    return Describe("console directory is open to other users:", dir);
  return "";
}

}  // namespace

// An empty variable counts as unset. Each process works this out from its own environment and
// user, so two sides meet only where the results agree.
std::string ConsoleRunDir() {
  const char* own = std::getenv("DIALROLL_RUN_DIR");
  if (own != nullptr && *own != '\0') return own;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/dialroll";
  return "/tmp/dialroll-" + std::to_string(geteuid());
}

std::string ConsoleSocketPath(std::string_view dir, std::string_view suffix) {
  // A slash would lead out of this directory, and a zero byte would cut the name short.
  if (suffix.find('/') != std::string_view::npos || suffix.find('\0') != std::string_view::npos)
    return "";
  std::string path = std::string(dir) + "/node" + std::string(suffix) + ".sock";
  sockaddr_un address;
  return FillAddress(path, address) ? path : "";
}

std::string PrepareRunDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Describe("cannot make console directory", dir) + ": " + std::strerror(errno);
  return JudgeRunDir(dir, false, true);
}

std::string CheckRunDir(const std::string& dir) { return JudgeRunDir(dir, true, false); }

ConsoleListener ListenOnConsoleSocket(const std::string& path, std::string& why) {
  ConsoleListener listener;
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    why = "console socket name too long: " + path;
    return listener;
  }
  int fd = NewSocket(SOCK_NONBLOCK);
  if (fd < 0) {
    why = std::string("cannot make console socket: ") + std::strerror(errno);
    return listener;
  }
  bool bound = BindPrivate(fd, address);
  struct stat st;
  // The name exists already, and bind never replaces a file. Only a socket on which nobody answers
  // is unlinked and bound anew.
  if (!bound && errno == EADDRINUSE) {
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      why = path + " is in the way and is no socket";
    } else if (SomeoneListens(address)) {
      why = "another door offers " + path + "; this one offers no console";
    } else if (unlink(path.c_str()) == 0) {  // left by a door that died
      bound = BindPrivate(fd, address);
    }
  }
  // The order counts: listen needs a bound socket, and lstat then records the file's identity in
  // st. A reason set above is kept; otherwise errno is read before close can change it.
  if (!bound || listen(fd, 8) != 0 || lstat(path.c_str(), &st) != 0) {
    if (why.empty()) why = "cannot offer console socket " + path + ": " + std::strerror(errno);
    close(fd);
    return listener;
  }
  listener = {fd, st.st_dev, st.st_ino, st.st_ctim};
  return listener;
}

void RemoveConsoleSocket(const char* path, const ConsoleListener& listener) {
  struct stat there;
  if (listener.fd < 0 || lstat(path, &there) != 0) return;
  // An inode number may be used again, so the change time must match too: a socket that another
  // door has since put here stays.
  if (there.st_dev == listener.dev && there.st_ino == listener.ino &&
      there.st_ctim.tv_sec == listener.made.tv_sec &&
      there.st_ctim.tv_nsec == listener.made.tv_nsec)
    unlink(path);
}

bool ConsolePeerAllowed(int fd, uid_t& uid) {
  ucred peer = {};
  // The cleared record would say 0, which is root; -1 keeps a failed query from reporting that.
  peer.uid = static_cast<uid_t>(-1);
  socklen_t length = sizeof peer;
  bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  uid = peer.uid;
  return known && (peer.uid == geteuid() || peer.uid == 0);
}

int ConnectToConsoleSocket(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = NewSocket();
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept because close may change errno, which the caller reads for connect's failure.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}
