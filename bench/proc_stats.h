#pragma once
// What a process has cost so far, from /proc: processor time in clock
// ticks (utime + stime) and in nanoseconds on a processor (schedstat), and
// its wake-ups (voluntary context switches).
#include <sys/types.h>

#include <sstream>
#include <string>

#include "bench_home.h"

struct CpuUse {
  long long ticks = 0;
  long long runNs = 0;
  long long wakeUps = 0;
};

inline CpuUse SampleCpu(pid_t pid) {
  CpuUse u;
  std::string dir = "/proc/" + std::to_string(pid);
  std::string stat = ReadWholeFile(dir + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return u;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {  // field 3 is the state
    if (n == 14) utime = std::stoll(field);
    if (n == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  u.ticks = utime + stime;
  std::string sched = ReadWholeFile(dir + "/schedstat");
  if (!sched.empty()) u.runNs = std::stoll(sched);
  std::istringstream status(ReadWholeFile(dir + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeUps = std::stoll(line.substr(24));
  return u;
}

inline CpuUse operator-(const CpuUse& a, const CpuUse& b) {
  return {a.ticks - b.ticks, a.runNs - b.runNs, a.wakeUps - b.wakeUps};
}

inline CpuUse& operator+=(CpuUse& a, const CpuUse& b) {
  a.ticks += b.ticks;
  a.runNs += b.runNs;
  a.wakeUps += b.wakeUps;
  return a;
}
