#pragma once
// The system calls of a run that strace traced (`strace -qq -o FILE`), for
// the tests that kill a door or a tool at each of them in turn.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A system call as strace's fault injection counts it: its name and which
// call of that name it is (1 for the first).
struct Call {
  std::string name;
  int number;
};

// The calls in `trace` from the first one whose line holds `from` on; the
// numbers count every call of the run, those before it too.
inline std::vector<Call> CallsFrom(const std::string& trace, const std::string& from) {
  std::istringstream lines(trace);
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  bool started = false;
  for (std::string line; std::getline(lines, line);) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
      continue;
    std::string name = line.substr(0, paren);
    int number = ++seen[name];
    if (line.find(from) != std::string::npos) started = true;
    if (started) calls.push_back({name, number});
  }
  return calls;
}

// Every call while there are at most `most`; beyond, every n-th from the
// first, n chosen so that at most `most` are taken: a sweep over the
// calls that stays within its time on a slow machine.
inline std::vector<Call> SpreadSample(const std::vector<Call>& calls, size_t most) {
  size_t step = (calls.size() + most - 1) / most;
  std::vector<Call> taken;
  for (size_t i = 0; i < calls.size(); i += step) taken.push_back(calls[i]);
  return taken;
}

// Whether strace may trace a process here (a container may forbid it).
inline bool StraceWorks() {
  return std::system("/usr/bin/strace -qq -o /dev/null /bin/true 2>/dev/null") == 0;
}
