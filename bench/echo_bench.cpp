// Echo: from writing a letter on the caller's side of the pseudo-terminal
// to its echo arriving there, the door waiting in its first field against
// a raw echo program. Samples of the two alternate, so that both see the
// same machine. The door's field holds at most 27 characters, so each
// letter is followed by a backspace (echoed "\b \b", not timed).
//
// Then the same over a socket: the door with its line as `fd:3` (raw) and
// as `telnet:fd:3`, samples alternating in turn order, all three processes
// on one processor; the telnet layer must cost no more than 1.2x at p99.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

struct SocketDoor {
  pid_t pid = -1;
  int caller = -1;  // the caller's end of the socket
};

// The door with a socket as its line, inherited as fd 3 under `lineName`;
// standard input a pipe nobody writes to, standard output /dev/null.
SocketDoor LaunchOnSocket(const BenchHome& home, const std::string& lineName,
                          const std::string& errorLog) {
  int sv[2], keyboard[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(keyboard) != 0) {
    perror("echo_bench: socketpair");
    std::exit(1);
  }
  std::vector<std::string> env = DoorEnvironment(home);
  env.push_back("DIALROLL_COM1=" + lineName);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string door = DoorBinary();
  std::string node = kRemoteNode;
  char* argv[] = {door.data(), node.data(), nullptr};
  SocketDoor d;
  d.pid = fork();
  if (d.pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(keyboard[0], 0);
    dup2(devNull, 1);
    dup2(err, 2);
    dup2(sv[0], 3);
    for (int fd = 4; fd < 256; ++fd) close(fd);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(sv[0]);
  close(keyboard[0]);  // the write end stays open in no one: the door sees its end
  close(keyboard[1]);
  d.caller = sv[1];
  fcntl(d.caller, F_SETFL, fcntl(d.caller, F_GETFL) | O_NONBLOCK);
  return d;
}

void StopSocketDoor(SocketDoor& d) {
  kill(d.pid, SIGKILL);
  waitpid(d.pid, nullptr, 0);
  close(d.caller);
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

  // The same field over a socket, raw and speaking telnet. The harness and
  // both doors share one processor from here on: where each process is
  // woken would otherwise weigh more than what is compared.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  BenchHome socketHome = MakeBenchHome();
  std::string log = socketHome.dir + "/door.err";
  SocketDoor raw = LaunchOnSocket(socketHome, "fd:3", log);
  SocketDoor telnet = LaunchOnSocket(socketHome, "telnet:fd:3", log);
  Await(raw.caller, kFirstPromptEnd, "first prompt on the raw socket");
  Await(telnet.caller, kFirstPromptEnd, "first prompt on the telnet socket");
  std::vector<double> rawUs, telnetUs;
  for (int i = 0; i < kWarmUp + samples; ++i) {
    char letter = static_cast<char>('a' + i % 26);
    // Each pair in turn order, so that neither case always goes second.
    double r = 0, t = 0;
    if (i % 2 == 0) {
      r = DoorSample(raw.caller, letter);
      t = DoorSample(telnet.caller, letter);
    } else {
      t = DoorSample(telnet.caller, letter);
      r = DoorSample(raw.caller, letter);
    }
    if (i < kWarmUp) continue;
    rawUs.push_back(r);
    telnetUs.push_back(t);
  }
  StopSocketDoor(raw);
  StopSocketDoor(telnet);
  RemoveBenchHome(socketHome);

  std::printf("Echo over a socket (door with fd:3 and with telnet:fd:3)\n");
  Report("door, raw socket", rawUs);
  Report("door, telnet socket", telnetUs);
  double telnetRatio = Percentile(telnetUs, 0.99) / Percentile(rawUs, 0.99);
  std::snprintf(detail, sizeof detail,
                "telnet/raw p99 %.2fx, median %.2fx (goal p99 <= %.1fx)", telnetRatio,
                Median(telnetUs) / Median(rawUs), kAllowedP99Ratio);
  PrintVerdict("telnet-echo", telnetRatio <= kAllowedP99Ratio, detail);
}
