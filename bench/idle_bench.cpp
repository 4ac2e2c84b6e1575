// Idle: the door waiting at its first field, nothing typed, status lines
// hidden, no console, over a quiet stretch (60 s by default): with a remote
// caller on a pseudo-terminal, with one on a socket (DIALROLL_COM1=fd:3),
// with a local caller whose keyboard is a silent pipe, and with a remote
// caller under an idle limit (DIALROLL_IDLE_MINUTES=5: its bell and its end
// are deadlines of the same sleep, no wake-ups of their own). Beside them, over
// the same stretch, a process that wakes 4 times a second.
//
// Processor time is read from /proc/PID/schedstat (nanoseconds on a
// processor) and, coarser, from /proc/PID/stat (utime + stime, in clock
// ticks); wake-ups are the voluntary context switches in /proc/PID/status.
// The goals: a door wakes at most twice a minute, and its processor time
// is no more than a tenth of the reference's.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench_home.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kGoalCpuRatio = 0.1;      // of the reference's
constexpr double kGoalWakeUpsPerMinute = 2;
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
  const char* goal;  // the verdict's name; nullptr for the reference
  pid_t pid;
  CpuUse before;
  CpuUse used;       // over the stretch
};

void Finish(Measured& m, double seconds) {
  CpuUse after = Sample(m.pid);
  m.used = {after.ticks - m.before.ticks, after.runNs - m.before.runNs,
            after.wakeUps - m.before.wakeUps};
  double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("  %-34s %9.3f ms on a processor  %3lld ticks (%.3f%%)  %5lld wake-ups"
              " (%.1f a minute)\n",
              m.name, m.used.runNs / 1e6, m.used.ticks,
              100.0 * m.used.ticks / ticksPerSecond / seconds, m.used.wakeUps,
              m.used.wakeUps * 60.0 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  BenchHome home = MakeBenchHome();

  LaunchPlan remote;
  remote.argv = {DoorBinary(), kRemoteNode};
  remote.env = DoorEnvironment(home);
  remote.input = StdinIs::Pipe;
  remote.errorLog = home.dir + "/remote.err";
  Launched remoteDoor = Launch(remote);
  Await(remoteDoor.master, "pseudo-terminal");

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 2;
  LaunchPlan socketLine = remote;
  socketLine.slave = SlaveAs::Unused;
  socketLine.env.push_back("DIALROLL_COM1=fd:3");
  socketLine.descriptor3 = pair[1];
  socketLine.errorLog = home.dir + "/socket.err";
  Launched socketDoor = Launch(socketLine);
  close(pair[1]);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  Await(pair[0], "socket");

  LaunchPlan local = remote;  // its pseudo-terminal goes unused: no line
  local.argv = {DoorBinary(), kLocalNode};
  local.output = StdoutIs::Pipe;
  local.errorLog = home.dir + "/local.err";
  Launched localDoor = Launch(local);
  Await(localDoor.screen, "local");

  LaunchPlan limited = remote;
  limited.env.push_back("DIALROLL_IDLE_MINUTES=5");
  limited.errorLog = home.dir + "/limited.err";
  Launched limitedDoor = Launch(limited);
  Await(limitedDoor.master, "idle-limited");

  LaunchPlan sleeper;
  sleeper.argv = {SLEEP_LOOP_BINARY};
  sleeper.env = {"PATH=/usr/bin:/bin"};
  Launched reference = Launch(sleeper);

  usleep(300 * 1000);  // let each settle into its wait
  Measured all[] = {
      {"door, remote caller (pty)", "idle-pty", remoteDoor.pid, {}, {}},
      {"door, remote caller (socket)", "idle-socket", socketDoor.pid, {}, {}},
      {"door, local caller (pipe keys)", "idle-local", localDoor.pid, {}, {}},
      {"door, remote caller, idle limit 5", "idle-limit", limitedDoor.pid, {}, {}},
      {"wakes 4 times a second (reference)", nullptr, reference.pid, {}, {}},
  };
  for (Measured& m : all) m.before = Sample(m.pid);
  int64_t from = NowNs();
  sleep(static_cast<unsigned>(seconds));
  double elapsed = static_cast<double>(NowNs() - from) / 1e9;

  std::printf("Idle (waiting at the first field, nothing typed, %.1f s)\n", elapsed);
  for (Measured& m : all) Finish(m, elapsed);
  Stop(remoteDoor);
  Stop(socketDoor);
  Stop(localDoor);
  Stop(limitedDoor);
  Stop(reference);
  close(pair[0]);
  RemoveBenchHome(home);

  // Twice for each whole minute measured (and for a shorter stretch).
  const Measured& ref = all[4];
  double wakeBound = kGoalWakeUpsPerMinute * std::max(1.0, std::round(elapsed / 60.0));
  for (const Measured& m : all) {
    if (m.goal == nullptr) continue;
    double ratio = static_cast<double>(m.used.runNs) / std::max<long long>(1, ref.used.runNs);
    bool pass = m.used.wakeUps <= wakeBound && ratio <= kGoalCpuRatio;
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "%lld wake-ups (goal <= %.0f); %.3f ms on a processor, %.3fx the "
                  "reference's %.3f ms (goal <= %.1fx)",
                  m.used.wakeUps, wakeBound, m.used.runNs / 1e6, ratio, ref.used.runNs / 1e6,
                  kGoalCpuRatio);
    PrintVerdict(m.goal, pass, detail);
  }
}
