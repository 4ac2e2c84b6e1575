/*
 * Makes the endings of hidden names and takes them apart again to judge whether their maker still
 * runs. The same character test cleans the host name and checks a parsed one, so an ending made
 * here also parses here. The counter is shared by the whole process.
 */
#include "platform/files/hidden_names.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

unsigned hiddenCounter = 0;

bool IsDigits(std::string_view s) {
  // At most 18 digits, so that std::stoll on an accepted text can't overflow and throw.
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

// "HOST.PID.N" taken apart from the right (a host name may hold dots).
bool SplitSuffix(std::string_view suffix, std::string_view& host, pid_t& pid) {
  // "a.b.12.3" has its counter dot at 6 and its pid dot at 3, giving host "a.b" and pid 12. A dot
  // at position 0 is refused, which keeps `counterDot - 1` from wrapping and `host` from being
  // empty at front().
  size_t counterDot = suffix.rfind('.');
  if (counterDot == std::string_view::npos || counterDot == 0) return false;
  size_t pidDot = suffix.rfind('.', counterDot - 1);
  if (pidDot == std::string_view::npos || pidDot == 0) return false;
  host = suffix.substr(0, pidDot);
  std::string_view pidText = suffix.substr(pidDot + 1, counterDot - pidDot - 1);
  if (!IsDigits(pidText) || !IsDigits(suffix.substr(counterDot + 1))) return false;
  if (host.front() == '.') return false;
  for (char c : host)
    if (!IsHostChar(c)) return false;
  long long value = std::stoll(std::string(pidText));
  if (value <= 0 || value > INT_MAX) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

}  // namespace

const std::string& HiddenHostName() {
  static const std::string host = [] {
    char buf[256] = {};
    std::string name;
    if (gethostname(buf, sizeof buf - 1) == 0) name = buf;
    for (char& c : name)
      if (!IsHostChar(c)) c = '_';
    while (!name.empty() && name.front() == '.') name.erase(0, 1);
    if (name.size() > 64) name.resize(64);
    return name.empty() ? std::string("localhost") : name;
  }();
  return host;
}

std::string NewHiddenSuffix() {
  return HiddenHostName() + "." + std::to_string(getpid()) + "." +
         std::to_string(hiddenCounter++);
}

std::string HiddenPrefix(std::string_view name) {
  std::string prefix = ".";
  prefix += name;
  prefix += '.';
  return prefix;
}

bool IsHiddenSuffix(std::string_view suffix) {
  std::string_view host;
  pid_t pid = 0;
  return SplitSuffix(suffix, host, pid);
}

bool HiddenMakerEnded(std::string_view suffix, time_t changed) {
  time_t now = time(nullptr);
  // Age is judged first and outweighs a maker that still runs: 601 seconds is enough, 600 is not.
  if (now - changed > kHiddenMaxAge) return true;
  std::string_view host;
  pid_t pid = 0;
  if (!SplitSuffix(suffix, host, pid) || host != HiddenHostName()) return false;
  if (pid == getpid()) return false;
  // Signal 0 only probes. A process of another user fails with EPERM and so counts as running.
  return kill(pid, 0) != 0 && errno == ESRCH;
}
