#pragma once
// Where a node's console socket lives and who may use it, shared by the
// door (which offers it) and `dialroll-console` (which attaches to it).
//
// The socket is DIR/node<SUFFIX>.sock. DIR is DIALROLL_RUN_DIR; without
// it $XDG_RUNTIME_DIR/dialroll, or /tmp/dialroll-<uid> when that is unset.
#include <sys/types.h>

#include <ctime>

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_failure.h"

// False when DIALROLL_CONSOLE is "off": the door offers no socket.
bool ConsoleSocketWanted();

std::string ConsoleRunDir();
// True when DIALROLL_RUN_DIR names the directory: set and not empty (an
// empty one counts as unset, for the door and the console tool alike).
bool RunDirNamed();
// The directories the console tool looks in, the door's own (ConsoleRunDir) first.
// Without DIALROLL_RUN_DIR both places a door of this user may have used:
// a door started by a BBS or a service often has no XDG_RUNTIME_DIR and so
// uses /tmp/dialroll-<uid>, while the sysop's login shell has one.
std::vector<std::string> ConsoleRunDirsToSearch();
// The socket's path; empty when the suffix can't name a file in DIR (a
// '/' in it, or a path too long for a Unix socket's address).
std::string ConsoleSocketPath(std::string_view dir, std::string_view suffix);

// True when `dir` is safe for the door's socket: missing but creatable
// (its parent is a directory this user may write: access(W_OK | X_OK)), or
// a directory (lstat: not a symbolic link) owned by this user with no group
// or other permission bits.
// Otherwise false with why it is not, in words for the sysop (after the
// directory's name).
bool RunDirIsSafe(const std::string& dir, HostFailure& failure);
// The door's DIR: made with mkdir(0700) when missing. True when DIR is safe
// to offer a socket in, else false with the reason it is not.
bool PrepareRunDir(const std::string& dir, HostFailure& failure);

// A listening socket and the file it made (an inode number is soon used
// again: its change time tells two sockets of the same number apart).
struct ConsoleListener {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec made = {};
};
// Listens on `path` (mode 0600 by umask, SOCK_NONBLOCK, SOCK_CLOEXEC). A socket left by a door
// that died is replaced (unlink); one a live door listens on is left alone. False
// with the reason when there is no socket (`listener` is left as it was).
bool ListenOnConsoleSocket(const std::string& path, ConsoleListener& listener,
                           HostFailure& failure);
// Removes (unlink) the file at `path` when it is still the one `listener`
// made, by lstat's device, inode and change time (a later door's socket of
// the same name stays). Async-signal-safe, for the
// crash path too.
void RemoveConsoleSocket(const char* path, const ConsoleListener& listener);

// True when the connected peer runs as this process's user or as root
// (SO_PEERCRED); nothing is read from or sent to it to find out. `uid` is
// the peer's user.
bool ConsolePeerAllowed(int fd, uid_t& uid);
// Connects to a node's socket: the connected descriptor in `fd`, or false
// and why not (`missing`: no socket there; `refused`: nobody listens on it).
bool ConnectToConsoleSocket(const std::string& path, int& fd, HostFailure& failure);
