/*
 * Listens on, connects to and removes Unix-domain sockets kept in a per-user directory.
 * Environment variables choose the directory and ConsoleSocketPath names the socket in it; the
 * directory must exist before ListenOnConsoleSocket can bind there, which PrepareRunDir sees to.
 * Access is limited by the directory's owner and mode, by the socket's mode and by the peer's uid.
 * The ConsoleListener remembers which socket file was made, so that RemoveConsoleSocket can tell
 * it from a later one at the same path.
 */
#include "platform/host/console_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The `>=` leaves room for the closing zero byte. An empty path is refused because on Linux a
  // leading zero byte in sun_path means an abstract name, with no file.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int NewSocket(int flags = 0) { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

// Binds with the mode 0600 from the start (umask(0177) around bind): no
// moment in which another user could connect (the directory keeps them out
// as well).
bool BindPrivate(int fd, const sockaddr_un& address) {
  // The umask belongs to the whole process, so a file another thread creates before it is put back
  // gets the narrow mode too.
  mode_t old = umask(0177);
  int r = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old);
  return r == 0;
}

// Someone listens on `address` now: a connect on a SOCK_NONBLOCK socket
// succeeds (or a full backlog gives EAGAIN: never waits).
bool SomeoneListens(const sockaddr_un& address) {
  int probe = NewSocket(SOCK_NONBLOCK);
  if (probe < 0) return false;
  bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
              errno == EAGAIN;
  close(probe);
  return live;
}

// Trailing slashes go first, so /run/dialroll// gives /run; a bare name gives "." and /x gives
// "/".
std::string ParentOf(const std::string& dir) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Describe(const char* what, const std::string& dir) {
  return std::string(what) + " " + dir;
}

// A variable set to nothing counts as unset. The pointer belongs to the environment and may go
// stale when that is changed.
const char* SetVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The uid keeps users apart in the shared /tmp, but another user can still make this name first,
// which is why DirIsPrivate checks the owner.
std::string TmpRunDir() { return "/tmp/dialroll-" + std::to_string(geteuid()); }

}  // namespace

bool ConsoleSocketWanted() {
  const char* setting = std::getenv("DIALROLL_CONSOLE");
  // Only the exact word "off" turns the console off; an empty value or "OFF" leaves it on.
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

std::string ConsoleRunDir() {
  if (const char* own = SetVariable("DIALROLL_RUN_DIR")) return own;
  if (const char* runtime = SetVariable("XDG_RUNTIME_DIR"))
    return std::string(runtime) + "/dialroll";
  return TmpRunDir();
}

bool RunDirNamed() { return SetVariable("DIALROLL_RUN_DIR") != nullptr; }

std::vector<std::string> ConsoleRunDirsToSearch() {
  std::vector<std::string> dirs = {ConsoleRunDir()};
  // A door started without XDG_RUNTIME_DIR has its socket under /tmp, so a search with that
  // variable set looks there as well. A directory named by DIALROLL_RUN_DIR is searched alone.
  if (!RunDirNamed() && dirs.front() != TmpRunDir())
    dirs.push_back(TmpRunDir());
  return dirs;
}

std::string ConsoleSocketPath(std::string_view dir, std::string_view suffix) {
  // A slash would lead out of `dir`, and a zero byte would cut the name short when the system
  // reads it.
  if (suffix.find('/') != std::string_view::npos || suffix.find('\0') != std::string_view::npos)
    return "";
  std::string path = std::string(dir) + "/node" + std::string(suffix) + ".sock";
  sockaddr_un address;
  return FillAddress(path, address) ? path : "";
}

namespace {

// A missing `dir`: true when this user can make it, else why not.
bool MissingDirCanBeMade(const std::string& dir, HostFailure& failure) {
  std::string parent = ParentOf(dir);
  struct stat up;
  if (stat(parent.c_str(), &up) != 0 || !S_ISDIR(up.st_mode)) {
    failure.why = "is missing, and so is its parent " + parent;
    return false;
  }
  // Making an entry in a directory takes both write and search permission on it.
  if (access(parent.c_str(), W_OK | X_OK) != 0) {
    failure.why = "is missing, and its parent " + parent + " is not writable";
    return false;
  }
  return true;
}

// True when `st` is a directory this user owns that nobody else may use,
// else why not.
bool DirIsPrivate(const std::string& dir, const struct stat& st, HostFailure& failure) {
  if (!S_ISDIR(st.st_mode)) {
    failure.why = "is not a directory";
  } else if (st.st_uid != geteuid()) {
    failure.why = "belongs to uid " + std::to_string(st.st_uid) + ", not to uid " +
          std::to_string(geteuid());
  } else if ((st.st_mode & 077) != 0) {
    failure.why = "has mode " + Octal(st.st_mode) + ": group or others may use it (chmod 700 " +
                  dir + ")";
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool RunDirIsSafe(const std::string& dir, HostFailure& failure) {
  struct stat st;
  // With lstat a symbolic link under this name is judged itself and refused as no directory,
  // instead of being followed.
  if (lstat(dir.c_str(), &st) == 0) return DirIsPrivate(dir, st, failure);
  if (errno == ENOENT) return MissingDirCanBeMade(dir, failure);
  failure.why = std::string("can't be looked at: ") + std::strerror(errno);
  return false;
}

bool PrepareRunDir(const std::string& dir, HostFailure& failure) {
  // EEXIST is let through because RunDirIsSafe then judges whatever is there. Only the last part
  // of the path is made.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    failure.why = Describe("cannot make console directory", dir) + ": " + std::strerror(errno);
    return false;
  }
  if (RunDirIsSafe(dir, failure)) return true;
  // RunDirIsSafe gives its reasons without a subject, such as "is not a directory", so the
  // directory is put in front here.
  failure.why = Describe("console directory", dir) + " " + failure.why;
  return false;
}

bool ListenOnConsoleSocket(const std::string& path, ConsoleListener& listener,
                           HostFailure& failure) {
  // The end of this function takes an empty reason to mean that no specific one was found, so an
  // old text must not remain.
  failure.why.clear();
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    failure.why = "console socket name too long: " + path;
    return false;
  }
  int fd = NewSocket(SOCK_NONBLOCK);
  if (fd < 0) {
    failure.why = std::string("cannot make console socket: ") + std::strerror(errno);
    return false;
  }
  bool bound = BindPrivate(fd, address);
  struct stat st;
  // A socket file outlives its process, so a taken address does not prove that a door is running.
  // It is unlinked only when it is a socket and the probe finds no listener, and then the bind is
  // tried once more.
  if (!bound && errno == EADDRINUSE) {
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      failure.why = path + " is in the way and is no socket";
    } else if (SomeoneListens(address)) {
      failure.why = "another door offers " + path + "; this one offers no console";
    } else if (unlink(path.c_str()) == 0) {  // left by a door that died
      bound = BindPrivate(fd, address);
    }
  }
  if (!bound || listen(fd, 8) != 0 || lstat(path.c_str(), &st) != 0) {
    if (failure.why.empty())
      failure.why = "cannot offer console socket " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  // The change time also moves when the file's mode or owner is changed, and RemoveConsoleSocket
  // then leaves the file in place.
  listener = {fd, st.st_dev, st.st_ino, st.st_ctim};
  return true;
}

void RemoveConsoleSocket(const char* path, const ConsoleListener& listener) {
  struct stat there;
  if (listener.fd < 0 || lstat(path, &there) != 0) return;
  // Inode numbers are used again, so a later door's socket could match on device and inode; the
  // change time tells the two apart.
  if (there.st_dev == listener.dev && there.st_ino == listener.ino &&
      there.st_ctim.tv_sec == listener.made.tv_sec &&
      there.st_ctim.tv_nsec == listener.made.tv_nsec)
    unlink(path);
}

bool ConsolePeerAllowed(int fd, uid_t& uid) {
  ucred peer = {};
  // When the kernel gives no credentials the caller sees uid -1, and the peer is refused.
  peer.uid = static_cast<uid_t>(-1);
  socklen_t length = sizeof peer;
  bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  uid = peer.uid;
  return known && (peer.uid == geteuid() || peer.uid == 0);
}

bool ConnectToConsoleSocket(const std::string& path, int& fd, HostFailure& failure) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    failure = HostFailureOf(ENAMETOOLONG);
    return false;
  }
  // This socket blocks, so unlike the probe in SomeoneListens the connect may wait while the
  // listener's backlog is full.
  int socket = NewSocket();
  if (socket < 0) {
    failure = HostFailureOf(errno);
    return false;
  }
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The errno is taken before close, which could change it.
    failure = HostFailureOf(errno);
    close(socket);
    return false;
  }
  // `fd` is set only on success, and from then on the caller has to close it.
  fd = socket;
  return true;
}
