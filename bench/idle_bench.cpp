// Idle: processor time over a quiet stretch (10 s by default) of the door
// waiting at its first prompt, once with a remote caller on a
// pseudo-terminal and once with a local caller whose keyboard is a silent
// pipe, against a program that sleeps 250 ms in a loop. All three are
// measured over the same stretch. Processor time is read from
// /proc/PID/stat (utime + stime, in clock ticks) and, finer, from
// /proc/PID/schedstat (nanoseconds on a processor); wake-ups are the
// voluntary context switches in /proc/PID/status. The goal: no more than
// the reference, or the 0.02% of a core that the issue gives for it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench_home.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kGoalPercent = 0.02;  // of one core
constexpr int64_t kTimeoutNs = 5'000'000'000;

struct CpuUse {
  long long ticks = 0;      // utime + stime
  long long runNs = 0;      // time on a processor
  long long wakeUps = 0;    // voluntary context switches
};

long long StatTicks(pid_t pid) {
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {  // field 3 is the state
    if (n == 14) utime = std::stoll(field);
    if (n == 15) { stime = std::stoll(field); break; }
  }
  return utime + stime;
}

long long VoluntarySwitches(pid_t pid) {
  std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  return 0;
}

CpuUse Sample(pid_t pid) {
  CpuUse u;
  u.ticks = StatTicks(pid);
  u.runNs = std::stoll(ReadWholeFile("/proc/" + std::to_string(pid) + "/schedstat"));
  u.wakeUps = VoluntarySwitches(pid);
  return u;
}

void Await(int fd, const char* what) {
  std::string seen;
  if (ReadUntil(fd, seen, kFirstPromptEnd, NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "idle_bench: no first prompt from the %s door\n", what);
    std::exit(1);
  }
}

struct Measured {
  const char* name;
  pid_t pid;
  CpuUse before;
  double percentByTicks = 0, percentByRun = 0, wakeUpsPerSecond = 0;
};

void Finish(Measured& m, double seconds) {
  CpuUse after = Sample(m.pid);
  double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  m.percentByTicks = 100.0 * (after.ticks - m.before.ticks) / ticksPerSecond / seconds;
  m.percentByRun = 100.0 * (after.runNs - m.before.runNs) / 1e9 / seconds;
  m.wakeUpsPerSecond = (after.wakeUps - m.before.wakeUps) / seconds;
  double usPerWakeUp = (after.runNs - m.before.runNs) / 1e3 /
                       std::max<long long>(1, after.wakeUps - m.before.wakeUps);
  std::printf("  %-32s %.4f%% of a core (schedstat)  %.3f%% (utime+stime)  %.1f wake-ups/s"
              "  %.1f us each\n",
              m.name, m.percentByRun, m.percentByTicks, m.wakeUpsPerSecond, usPerWakeUp);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  BenchHome home = MakeBenchHome();

  LaunchPlan remote;
  remote.argv = {DoorBinary(), kRemoteNode};
  remote.env = DoorEnvironment(home);
  remote.input = StdinIs::Pipe;
  remote.errorLog = home.dir + "/remote.err";
  Launched remoteDoor = Launch(remote);
  Await(remoteDoor.master, "remote");

  LaunchPlan local = remote;  // its pseudo-terminal goes unused: no line
  local.argv = {DoorBinary(), kLocalNode};
  local.output = StdoutIs::Pipe;
  local.errorLog = home.dir + "/local.err";
  Launched localDoor = Launch(local);
  Await(localDoor.screen, "local");

  LaunchPlan sleeper;
  sleeper.argv = {SLEEP_LOOP_BINARY};
  sleeper.env = {"PATH=/usr/bin:/bin"};
  Launched reference = Launch(sleeper);

  usleep(300 * 1000);  // let each settle into its wait
  Measured all[] = {{"door, remote caller (pty)", remoteDoor.pid, {}},
                    {"door, local caller (pipe keys)", localDoor.pid, {}},
                    {"sleep 250 ms loop (reference)", reference.pid, {}}};
  for (Measured& m : all) m.before = Sample(m.pid);
  int64_t from = NowNs();
  sleep(static_cast<unsigned>(seconds));
  double elapsed = static_cast<double>(NowNs() - from) / 1e9;

  std::printf("Idle (waiting for the first field, nothing typed, %.1f s)\n", elapsed);
  for (Measured& m : all) Finish(m, elapsed);
  Stop(remoteDoor);
  Stop(localDoor);
  Stop(reference);
  RemoveBenchHome(home);

  // The bound: the reference measured here, or the figure for a
  // process waking 4 times a second, whichever is higher.
  const Measured& ref = all[2];
  double bound = std::max(ref.percentByRun, kGoalPercent);
  for (int i = 0; i < 2; ++i) {
    const Measured& m = all[i];
    bool pass = m.percentByRun <= bound && m.percentByTicks <= std::max(ref.percentByTicks, kGoalPercent);
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "%.4f%% of a core vs reference %.4f%% (%.1fx); goal <= %.4f%%", m.percentByRun,
                  ref.percentByRun, m.percentByRun / ref.percentByRun, bound);
    PrintVerdict(i == 0 ? "idle-remote" : "idle-local", pass, detail);
  }
}
