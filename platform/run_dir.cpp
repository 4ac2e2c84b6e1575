/*
 * Chooses the directory for the console sockets and tells what is wrong with a given one.
 * ConsoleRunDir only builds a path from the environment; it creates and checks nothing.
 * RunDirProblem looks at the file system and returns a phrase that reads on after the directory's
 * name, and its answer holds only for the moment of the look.
 */
#include "platform/run_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Works on the text alone: "/run/x/" gives "/run", "/x" gives "/", and "x" gives ".".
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

}  // namespace

std::string ConsoleRunDir() {
  std::string dir = EnvOrEmpty("DIALROLL_RUN_DIR");
  if (!dir.empty()) return dir;
  std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime + "/dialroll";
  return "/tmp/dialroll-" + std::to_string(geteuid());
}

std::string RunDirProblem(const std::string& dir) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a directory ends at "is not a directory".
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::string("can't be looked at: ") + std::strerror(errno);
    std::string parent = ParentOf(dir);
    struct stat up;
    if (stat(parent.c_str(), &up) != 0 || !S_ISDIR(up.st_mode))
      return "is missing, and so is its parent " + parent;
    if (access(parent.c_str(), W_OK | X_OK) != 0)
      return "is missing, and its parent " + parent + " is not writable";
    return "";
  }
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != geteuid())
    return "belongs to uid " + std::to_string(st.st_uid) + ", not to uid " +
           std::to_string(geteuid());
  // Mode 0750 leaves 050 here and is refused; 0700 leaves 0.
  if ((st.st_mode & 077) != 0)
    return "has mode " + Octal(st.st_mode) + ": group or others may use it (chmod 700 " + dir + ")";
  return "";
}
