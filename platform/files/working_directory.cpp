/*
 * Wraps chdir and realpath, turning a failure into false and the system's words.
 */
#include "platform/files/working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool EnterDirectory(const std::string& path, std::string& why) {
  if (chdir(path.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool RealPath(const std::string& path, std::string& real, std::string& why) {
  // Given no buffer, realpath allocates the result, which has to be freed here after copying.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  real = resolved;
  std::free(resolved);
  return true;
}
