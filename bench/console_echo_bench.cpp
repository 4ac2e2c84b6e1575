// Console echo: from a key typed on the sysop's console (dialroll-console
// on a pseudo-terminal of its own, attached to the node) to its echo on
// that console, against the caller's echo measured in the same run: a
// letter written on the caller's side of the line to its echo there.
// Samples of the two alternate. Each letter is followed by a backspace
// (not timed), as the door's field holds 27 characters.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_home.h"
#include "console_session.h"
#include "pty_launch.h"
#include "stats.h"

namespace {

constexpr double kAllowedP99Ratio = 1.5;
constexpr int64_t kTimeoutNs = 5'000'000'000;
constexpr int kWarmUp = 100;

void Send(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    perror("console_echo_bench: write");
    std::exit(1);
  }
}

void Await(int fd, const std::string& marker, const char* what) {
  std::string seen;
  if (ReadUntil(fd, seen, marker, NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "console_echo_bench: no %s\n", what);
    std::exit(1);
  }
}

void Drain(int fd) {
  char buf[65536];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

// Microseconds from writing `letter` on `from` to its echo on `to`.
double TimeEcho(int from, int to, char letter) {
  Drain(to);
  std::string seen;
  int64_t sent = NowNs();
  Send(from, std::string(1, letter));
  int64_t back = ReadUntil(to, seen, std::string(1, letter), sent + kTimeoutNs);
  if (back < 0) {
    std::fprintf(stderr, "console_echo_bench: no echo of %c\n", letter);
    std::exit(1);
  }
  return static_cast<double>(back - sent) / 1e3;
}

// Erases the letter again; the caller's side shows when it is done.
void Erase(int from, int caller) {
  Send(from, "\b");
  Await(caller, "\b \b", "erase echo");
}

void Report(const char* what, const std::vector<double>& us) {
  std::printf("  %-28s median %7.1f us  p99 %7.1f us  max %8.1f us  (%zu samples)\n", what,
              Median(us), Percentile(us, 0.99), Percentile(us, 1.0), us.size());
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
  BenchHome home = MakeBenchHome();

  LaunchPlan doorPlan;
  doorPlan.argv = {DoorBinary(), kRemoteNode};
  doorPlan.env = DoorEnvironment(home);
  doorPlan.input = StdinIs::Pipe;  // the local keyboard, silent
  doorPlan.output = StdoutIs::DevNull;
  doorPlan.errorLog = home.dir + "/door.err";
  Launched door = Launch(doorPlan);
  Await(door.master, kFirstPromptEnd, "first prompt from the door");
  Launched console = AttachConsole(home, kRemoteNode);

  std::vector<double> callerUs, consoleUs;
  for (int i = 0; i < kWarmUp + samples; ++i) {
    // Letters of their own for each side: what is left unread of one
    // side's echo never passes for the other's.
    double c = TimeEcho(door.master, door.master, static_cast<char>('a' + i % 13));
    Erase(door.master, door.master);
    double s = TimeEcho(console.master, console.master, static_cast<char>('n' + i % 13));
    Erase(console.master, door.master);
    if (i < kWarmUp) continue;
    callerUs.push_back(c);
    consoleUs.push_back(s);
  }
  Stop(console);
  Stop(door);
  RemoveBenchHome(home);

  std::printf("Console echo (key typed on dialroll-console to its echo there)\n");
  Report("caller's echo (line)", callerUs);
  Report("console's echo (socket)", consoleUs);
  double ratio = Percentile(consoleUs, 0.99) / Percentile(callerUs, 0.99);
  char detail[160];
  std::snprintf(detail, sizeof detail,
                "console/caller p99 %.2fx, median %.2fx (goal p99 <= %.1fx)", ratio,
                Median(consoleUs) / Median(callerUs), kAllowedP99Ratio);
  PrintVerdict("console-echo", ratio <= kAllowedP99Ratio, detail);
}
