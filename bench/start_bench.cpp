// Start: from fork() to the greeting's first line on the caller's line,
// the door (remote caller on a pseudo-terminal) against a dynamically
// linked C++ hello world writing to a pseudo-terminal. The two are started
// in turn, so that both see the same machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_home.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kAllowedRatio = 1.5;
constexpr int64_t kTimeoutNs = 5'000'000'000;

// Milliseconds from fork() to the first line end on the pseudo-terminal.
double TimeToFirstLine(const LaunchPlan& plan) {
  Launched l = Launch(plan);
  std::string seen;
  int64_t at = ReadUntil(l.master, seen, "\n", l.startNs + kTimeoutNs);
  Stop(l);
  if (at < 0) {
    std::fprintf(stderr, "start_bench: no first line from %s\n", plan.argv[0].c_str());
    std::exit(1);
  }
  return static_cast<double>(at - l.startNs) / 1e6;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-22s median %.3f ms  p90 %.3f ms  (%zu runs)\n", what, Median(ms),
              Percentile(ms, 0.9), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  BenchHome home = MakeBenchHome();

  LaunchPlan door;
  door.argv = {DoorBinary(), kRemoteNode};
  door.env = DoorEnvironment(home);
  door.slave = SlaveAs::LineEnv;
  door.errorLog = home.dir + "/door.err";

  LaunchPlan hello;
  hello.argv = {HELLO_BINARY};
  hello.env = {"PATH=/usr/bin:/bin"};
  hello.slave = SlaveAs::Stdout;
  hello.output = StdoutIs::Slave;

  std::vector<double> doorMs, helloMs;
  for (int i = 0; i < runs; ++i) {
    doorMs.push_back(TimeToFirstLine(door));
    helloMs.push_back(TimeToFirstLine(hello));
  }
  RemoveBenchHome(home);

  std::printf("Start (fork to first line on the pseudo-terminal)\n");
  Report("door", doorMs);
  Report("C++ hello world", helloMs);
  double ratio = Median(doorMs) / Median(helloMs);
  char detail[160];
  std::snprintf(detail, sizeof detail, "door/hello median %.2fx (goal <= %.1fx)", ratio,
                kAllowedRatio);
  PrintVerdict("start-time", ratio <= kAllowedRatio, detail);
}
