#include "platform/host/program_replace.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

bool ThisProgramPath(std::string& path, HostFailure& failure) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    failure.why = n < 0 ? std::strerror(errno) : "no name";
    return false;
  }
  path.assign(self, static_cast<size_t>(n));
  return true;
}

bool ReplaceProgram(const std::string& path, const std::vector<std::string>& args,
                    HostFailure& failure) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  failure = HostFailureOf(errno);
  return false;
}
