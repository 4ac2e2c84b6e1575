#pragma once
// Why an operation on the host failed (a file, a socket, a lock, a user
// account): the words the sysop is told, and the few kinds of failure a
// caller decides on. Every fallible operation outside the DOS file layer
// gives one back; HostFailureOf keeps the system's error (errno).
#include <cerrno>
#include <cstring>
#include <string>

struct HostFailure {
  std::string why;       // the system's words (strerror)
  bool denied = false;   // no permission (EACCES)
  bool missing = false;  // nothing there, or a directory on the way is not (ENOENT)
  bool taken = false;    // the name exists already (EEXIST)
  bool refused = false;  // a socket nobody listens on (ECONNREFUSED)
};

inline HostFailure HostFailureOf(int err) {
  return {std::strerror(err), err == EACCES, err == ENOENT, err == EEXIST, err == ECONNREFUSED};
}
