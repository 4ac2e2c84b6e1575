/*
 * Builds paths as text alone; only a relative path asks the system for the working directory.
 */
#include "platform/files/host_paths.h"

#include <unistd.h>

#include <cstdlib>

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::string AbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    // "." is joined as an empty name: "/home/x" gives "/home/x/", and the loop below strips the
    // slash.
    absolute = cwd != nullptr ? JoinPath(cwd, path == "." ? "" : path) : "";
    std::free(cwd);
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}
