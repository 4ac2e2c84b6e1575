/*
 * Gives the sysop's tools their environment, the path of their own program, a way to run another
 * program in their place, and control over signals that would end them. The only state kept
 * between calls is the saved signal mask, so a hold has to come before its release.
 */
#include "platform/host/this_process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The mask from before the hold. A second hold without a release would save a mask that already
// blocks the four signals, and the release would then leave them blocked.
sigset_t beforeHolding;

}  // namespace

CountedString EnvLookup(const char* name) {
  CountedString value;
  if (name == nullptr) return value;
  std::string wanted = name;
  for (char& c : wanted) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    // The '=' test turns away longer names: for "TZ", "TZDIR=/x" matches two letters but has 'D'
    // next.
    if (std::strncmp(text, wanted.c_str(), wanted.size()) == 0 &&
        text[wanted.size()] == '=') {
      return MakeCounted(text + wanted.size() + 1);
    }
  }
  return value;
}

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }

bool ThisProgramPath(std::string& path, HostFailure& failure) {
  char self[PATH_MAX];
  // readlink writes no ending NUL, so the path's length comes from n alone.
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

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

void HoldEndingSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &beforeHolding);
}

void ReleaseEndingSignals() { sigprocmask(SIG_SETMASK, &beforeHolding, nullptr); }
