/*
 * Builds host paths and asks the system what stands at them. Relative paths are taken from the
 * working directory at the time of the call, so EnterDirectory changes what they mean to the
 * functions that look at the disk.
 */
#include "platform/files/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::string AbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    // For `.` the join leaves a slash at the end, which the loop below takes off; a lone `/` is
    // kept.
    absolute = cwd != nullptr ? JoinPath(cwd, path == "." ? "" : path) : "";
    std::free(cwd);
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

bool RealPath(const std::string& path, std::string& real, std::string& why) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  real = resolved;
  std::free(resolved);
  return true;
}

bool EnterDirectory(const std::string& path, std::string& why) {
  if (chdir(path.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLinkToNothing(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  // Other errors, such as a loop of links, do not count as a missing target.
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}
