// Echo: from writing a letter on the caller's side of the pseudo-terminal
// to its echo arriving there, the door waiting in its first field against
// a raw echo program. Samples of the two alternate, so that both see the
// same machine. The door's field holds at most 27 characters, so each
// letter is followed by a backspace (echoed "\b \b", not timed).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_home.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kAllowedP99Ratio = 1.2;
constexpr int64_t kTimeoutNs = 5'000'000'000;
constexpr int kWarmUp = 100;

void Send(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    perror("echo_bench: write");
    std::exit(1);
  }
}

void Await(int fd, const std::string& marker, const char* what) {
  std::string seen;
  if (ReadUntil(fd, seen, marker, NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "echo_bench: no %s\n", what);
    std::exit(1);
  }
}

// Microseconds from writing `letter` to its echo.
double TimeEcho(int master, char letter) {
  std::string seen;
  int64_t sent = NowNs();
  Send(master, std::string(1, letter));
  int64_t back = ReadUntil(master, seen, std::string(1, letter), sent + kTimeoutNs);
  if (back < 0) {
    std::fprintf(stderr, "echo_bench: no echo\n");
    std::exit(1);
  }
  return static_cast<double>(back - sent) / 1e3;
}

double DoorSample(int master, char letter) {
  double us = TimeEcho(master, letter);
  Send(master, "\b");
  Await(master, "\b \b", "erase echo");
  return us;
}

void Report(const char* what, const std::vector<double>& us) {
  std::printf("  %-22s median %7.1f us  p99 %7.1f us  max %8.1f us  (%zu samples)\n", what,
              Median(us), Percentile(us, 0.99), Percentile(us, 1.0), us.size());
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
  BenchHome home = MakeBenchHome();

  LaunchPlan doorPlan;
  doorPlan.argv = {DoorBinary(), kRemoteNode};
  doorPlan.env = DoorEnvironment(home);
  doorPlan.input = StdinIs::Pipe;  // the sysop's keyboard, silent
  doorPlan.errorLog = home.dir + "/door.err";
  Launched door = Launch(doorPlan);
  Await(door.master, kFirstPromptEnd, "first prompt from the door");

  LaunchPlan echoPlan;
  echoPlan.argv = {RAW_ECHO_BINARY};
  echoPlan.env = {"PATH=/usr/bin:/bin"};
  echoPlan.slave = SlaveAs::LastArg;
  Launched echo = Launch(echoPlan);
  Await(echo.master, "R", "ready mark from the raw echo");

  std::vector<double> doorUs, echoUs;
  for (int i = 0; i < kWarmUp + samples; ++i) {
    char letter = static_cast<char>('a' + i % 26);
    double d = DoorSample(door.master, letter);
    double e = TimeEcho(echo.master, letter);
    if (i < kWarmUp) continue;
    doorUs.push_back(d);
    echoUs.push_back(e);
  }
  Stop(door);
  Stop(echo);
  RemoveBenchHome(home);

  std::printf("Echo (letter written on the caller's side to its echo there)\n");
  Report("door", doorUs);
  Report("raw echo", echoUs);
  double ratio = Percentile(doorUs, 0.99) / Percentile(echoUs, 0.99);
  char detail[160];
  std::snprintf(detail, sizeof detail, "door/raw p99 %.2fx, median %.2fx (goal p99 <= %.1fx)",
                ratio, Median(doorUs) / Median(echoUs), kAllowedP99Ratio);
  PrintVerdict("echo", ratio <= kAllowedP99Ratio, detail);
}
