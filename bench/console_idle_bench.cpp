// Idle with a console: two doors waiting at their first prompt, a remote
// caller on each, nothing typed, status lines hidden; one has the sysop's
// console (dialroll-console on a pseudo-terminal) attached and idle. Both
// are measured over the same quiet stretch (10 s by default). The goal: the
// attached console adds no wake-up to the door's idle.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench_home.h"
#include "console_session.h"
#include "proc_stats.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr int64_t kTimeoutNs = 5'000'000'000;
// A minute's tick may fall into the stretch of one door's sample and just
// outside the other's.
constexpr long long kWakeUpSlack = 1;

Launched StartDoor(const BenchHome& home, const char* node) {
  LaunchPlan plan;
  plan.argv = {DoorBinary(), node};
  plan.env = DoorEnvironment(home);
  plan.input = StdinIs::Pipe;
  plan.errorLog = home.dir + "/door" + node + ".err";
  Launched door = Launch(plan);
  std::string seen;
  if (ReadUntil(door.master, seen, kFirstPromptEnd, NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "console_idle_bench: no first prompt from node %s\n", node);
    std::exit(1);
  }
  return door;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  BenchHome home = MakeBenchHome();
  // Node 3: the remote caller of node 1 once more, for the door with no console.
  std::string record = ReadWholeFile(home.dir + "/pcedoor.da1");
  FILE* f = std::fopen((home.dir + "/pcedoor.da3").c_str(), "wb");
  std::fwrite(record.data(), 1, record.size(), f);
  std::fclose(f);

  Launched watched = StartDoor(home, "1");
  Launched alone = StartDoor(home, "3");
  Launched console = AttachConsole(home, "1");
  usleep(300 * 1000);  // each settles into its wait

  CpuUse before[3] = {SampleCpu(watched.pid), SampleCpu(alone.pid), SampleCpu(console.pid)};
  int64_t from = NowNs();
  sleep(static_cast<unsigned>(seconds));
  double elapsed = static_cast<double>(NowNs() - from) / 1e9;
  CpuUse used[3] = {SampleCpu(watched.pid) - before[0], SampleCpu(alone.pid) - before[1],
                    SampleCpu(console.pid) - before[2]};
  Stop(console);
  Stop(watched);
  Stop(alone);
  RemoveBenchHome(home);

  std::printf("Idle with a console attached (%.1f s)\n", elapsed);
  const char* names[3] = {"door, console attached", "door, no console", "dialroll-console"};
  for (int i = 0; i < 3; ++i)
    std::printf("  %-24s %lld wake-ups  %.1f us on a processor\n", names[i], used[i].wakeUps,
                used[i].runNs / 1e3);
  char detail[160];
  std::snprintf(detail, sizeof detail, "%lld wake-ups with the console vs %lld without (goal: no more)",
                used[0].wakeUps, used[1].wakeUps);
  PrintVerdict("console-idle", used[0].wakeUps <= used[1].wakeUps + kWakeUpSlack, detail);
}
