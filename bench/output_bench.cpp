// Output: the door's greeting and first prompt as the caller gets them.
// From fork() until the whole of it has arrived on the pseudo-terminal, the
// door (remote caller) against a program writing the same bytes in 4 KiB
// writes (started in turn, many runs, medians); and the door's writes to
// the line for it, counted with strace, against the 4 KiB writes it takes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "bench_home.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kAllowedSlowdown = 2.0;  // at least half the rate
constexpr size_t kReferenceWrite = 4096;
constexpr int64_t kTimeoutNs = 5'000'000'000;
constexpr const char* kStrace = "/usr/bin/strace";

struct Arrival {
  double ms;
  std::string bytes;
};

Arrival AwaitPrompt(const LaunchPlan& plan) {
  Launched l = Launch(plan);
  Arrival a;
  int64_t at = ReadUntil(l.master, a.bytes, kFirstPromptEnd, l.startNs + kTimeoutNs);
  Stop(l);
  if (at < 0) {
    std::fprintf(stderr, "output_bench: no first prompt from %s\n", plan.argv[0].c_str());
    std::exit(1);
  }
  a.ms = static_cast<double>(at - l.startNs) / 1e6;
  return a;
}

// The door's writes to its line until `size` bytes have gone, from an
// strace log of openat and write; -1 when the log does not show them.
int WritesFor(const std::string& log, size_t size) {
  std::smatch m;
  static const std::regex open(R"re(openat\(AT_FDCWD, "/dev/pts/[0-9]+", [^)]*\) = ([0-9]+))re");
  if (!std::regex_search(log, m, open)) return -1;
  std::regex write("write\\(" + m[1].str() + ", .*\\) = ([0-9]+)");
  size_t sent = 0;
  int writes = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), write);
       it != std::sregex_iterator() && sent < size; ++it) {
    sent += std::stoul((*it)[1].str());
    ++writes;
  }
  return sent >= size ? writes : -1;
}

// Runs the door under strace to its first prompt, then hangs up.
int CountDoorWrites(LaunchPlan plan, const std::string& logPath, size_t size) {
  if (access(kStrace, X_OK) != 0) return -1;
  plan.argv.insert(plan.argv.begin(),
                   {kStrace, "-qq", "-e", "trace=openat,write", "-o", logPath});
  Launched l = Launch(plan);
  std::string seen;
  bool prompted = ReadUntil(l.master, seen, kFirstPromptEnd, NowNs() + kTimeoutNs) >= 0;
  close(l.master);  // the caller hangs up: the door ends, and strace with it
  close(l.slave);
  l.master = l.slave = -1;
  usleep(200 * 1000);
  Stop(l);
  return prompted ? WritesFor(ReadWholeFile(logPath), size) : -1;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-26s median %.3f ms  p90 %.3f ms  (%zu runs)\n", what, Median(ms),
              Percentile(ms, 0.9), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  BenchHome home = MakeBenchHome();

  LaunchPlan door;
  door.argv = {DoorBinary(), kRemoteNode};
  door.env = DoorEnvironment(home);
  door.errorLog = home.dir + "/door.err";
  std::string greeting = AwaitPrompt(door).bytes;
  std::string greetingFile = home.dir + "/greeting.bin";
  std::ofstream(greetingFile, std::ios::binary) << greeting;

  LaunchPlan writer;
  writer.argv = {SCREEN_WRITER_BINARY, greetingFile};
  writer.env = {"PATH=/usr/bin:/bin"};
  writer.slave = SlaveAs::Stdout;
  writer.output = StdoutIs::Slave;
  writer.rawSlave = true;

  std::vector<double> doorMs, writerMs;
  for (int i = 0; i < runs; ++i) {
    doorMs.push_back(AwaitPrompt(door).ms);
    writerMs.push_back(AwaitPrompt(writer).ms);
  }
  int doorWrites = CountDoorWrites(door, home.dir + "/strace.log", greeting.size());
  int referenceWrites = static_cast<int>((greeting.size() + kReferenceWrite - 1) / kReferenceWrite);
  RemoveBenchHome(home);

  std::printf("Output (fork until greeting + first prompt, %zu bytes, have arrived)\n",
              greeting.size());
  Report("door", doorMs);
  Report("same bytes in 4 KiB writes", writerMs);
  if (doorWrites >= 0)
    std::printf("  writes to the line for them: door %d, in 4 KiB writes %d\n", doorWrites,
                referenceWrites);
  else
    std::printf("  writes to the line: not counted (no %s)\n", kStrace);
  double slowdown = Median(doorMs) / Median(writerMs);
  bool pass = slowdown <= kAllowedSlowdown && doorWrites >= 0 && doorWrites <= referenceWrites;
  char detail[200];
  std::snprintf(detail, sizeof detail,
                "door rate %.2fx the 4 KiB writer's (goal >= 0.5x); %d write(s) vs %d", 1 / slowdown,
                doorWrites, referenceWrites);
  PrintVerdict("output-greeting", pass, detail);
}
