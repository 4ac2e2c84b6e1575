// Many nodes idle: 64 doors with the sysop's console attached to each (64
// dialroll-console processes on pseudo-terminals of their own) beside 64
// doors with none, all waiting at their first prompt with a remote caller
// who types nothing, measured over the same stretch (60 s by default). The
// goal: the doors with consoles, the consoles included, spend no more
// processor time than the doors without.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_home.h"
#include "console_session.h"
#include "proc_stats.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr int64_t kTimeoutNs = 10'000'000'000;
// Two sets of 64 sleeping processes never cost exactly the same: with one
// wake-up a minute each, the sums of 64 wake-ups of some tens of
// microseconds differ by a few per cent from run to run.
constexpr double kNoise = 1.10;

void CopyRecord(const BenchHome& home, const std::string& node) {
  std::string record = ReadWholeFile(home.dir + "/pcedoor.da1");
  FILE* f = std::fopen((home.dir + "/pcedoor.da" + node).c_str(), "wb");
  std::fwrite(record.data(), 1, record.size(), f);
  std::fclose(f);
}

Launched StartDoor(const BenchHome& home, const std::string& node) {
  LaunchPlan plan;
  plan.argv = {DoorBinary(), node};
  plan.env = DoorEnvironment(home);
  plan.input = StdinIs::DevNull;
  plan.errorLog = home.dir + "/door" + node + ".err";
  Launched door = Launch(plan);
  std::string seen;
  if (ReadUntil(door.master, seen, kFirstPromptEnd, NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "console_fleet_bench: no first prompt from node %s\n", node.c_str());
    std::exit(1);
  }
  return door;
}

CpuUse Total(const std::vector<Launched>& all) {
  CpuUse sum;
  for (const Launched& l : all) sum += SampleCpu(l.pid);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  int doors = argc > 2 ? std::atoi(argv[2]) : 64;
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  BenchHome home = MakeBenchHome();
  std::vector<Launched> watched, alone, consoles;
  for (int i = 0; i < doors; ++i) {
    std::string w = std::to_string(100 + i), a = std::to_string(300 + i);
    CopyRecord(home, w);
    CopyRecord(home, a);
    watched.push_back(StartDoor(home, w));
    alone.push_back(StartDoor(home, a));
    consoles.push_back(AttachConsole(home, w.c_str()));
  }
  sleep(1);  // each settles into its wait

  std::vector<Launched> withConsoles = watched;
  withConsoles.insert(withConsoles.end(), consoles.begin(), consoles.end());
  CpuUse before[2] = {Total(withConsoles), Total(alone)};
  int64_t from = NowNs();
  sleep(static_cast<unsigned>(seconds));
  double elapsed = static_cast<double>(NowNs() - from) / 1e9;
  CpuUse used[2] = {Total(withConsoles) - before[0], Total(alone) - before[1]};
  for (auto* set : {&consoles, &watched, &alone})
    for (Launched& l : *set) Stop(l);
  RemoveBenchHome(home);

  std::printf("%d idle nodes with a console each, %d without (%.1f s)\n", doors, doors, elapsed);
  const char* names[2] = {"doors + consoles", "doors, no console"};
  for (int i = 0; i < 2; ++i)
    std::printf("  %-20s %9.1f ms on a processor (schedstat)  %lld ticks  %lld wake-ups\n",
                names[i], used[i].runNs / 1e6, used[i].ticks, used[i].wakeUps);
  char detail[200];
  std::snprintf(detail, sizeof detail,
                "%.1f ms with consoles vs %.1f ms without (%.2fx; goal: no more, %.0f%% noise)",
                used[0].runNs / 1e6, used[1].runNs / 1e6,
                static_cast<double>(used[0].runNs) / static_cast<double>(used[1].runNs),
                (kNoise - 1) * 100);
  PrintVerdict("console-fleet", used[0].runNs <= used[1].runNs * kNoise, detail);
}
