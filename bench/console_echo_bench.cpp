// Console echo: from a key typed on the sysop's console to its echo on
// that console, against the caller's echo measured in the same run: a
// letter written on the caller's side of the line to its echo there. The
// console is measured twice: through dialroll-console itself on a
// pseudo-terminal of its own, as a sysop types, which is the goal's figure
// (the sysop's terminal's two hops are in it, as the caller's line's are
// in the reference), and as the socket's client (the keys frame out, the
// drawing frame back, as dialroll-console sends and takes them). Samples
// of the three alternate, the caller's and the tool's in turn order. The
// harness, the door and dialroll-console share one processor: where each
// process is woken would otherwise weigh more than what is compared. Each
// letter is followed by a backspace (not timed), as the door's field holds
// 27 characters.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/socket.h>

#include "bench_home.h"
#include "console_session.h"
#include "platform/wire/console_protocol.h"
#include "platform/host/console_socket.h"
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

// The socket's client: what dialroll-console does, without its terminal.
struct SocketConsole {
  int fd = -1;
  FrameReader reader;
};

void SendFrame(SocketConsole& c, uint8_t type, const std::string& payload) {
  std::string frame;
  AppendFrame(frame, type, payload);
  Send(c.fd, frame);
}

// Reads frames until a drawing holds `text`; gives the time it came.
int64_t AwaitDrawing(SocketConsole& c, const std::string& text) {
  int64_t deadline = NowNs() + kTimeoutNs;
  for (;;) {
    uint8_t type;
    std::string payload;
    while (FrameReaderNext(c.reader, type, payload))
      if (type == kFrameDraw && payload.find(text) != std::string::npos) return NowNs();
    pollfd p = {c.fd, POLLIN, 0};
    if (NowNs() > deadline || poll(&p, 1, 1000) < 0) return -1;
    char buf[65536];
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) FrameReaderFeed(c.reader, buf, static_cast<size_t>(n));
    if (n == 0) return -1;
  }
}

// Drops what has come so far; a frame begun stays to be finished.
void DrainFrames(SocketConsole& c) {
  char buf[65536];
  for (ssize_t n; (n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
    FrameReaderFeed(c.reader, buf, static_cast<size_t>(n));
  uint8_t type;
  std::string payload;
  while (FrameReaderNext(c.reader, type, payload)) {
  }
}

SocketConsole AttachSocket(const BenchHome& home) {
  AwaitSocket(home, kRemoteNode);
  SocketConsole c;
  HostFailure failure;
  if (!ConnectToConsoleSocket(home.dir + "/run/node" + kRemoteNode + ".sock", c.fd, failure)) {
    std::fprintf(stderr, "console_echo_bench: connect: %s\n", failure.why.c_str());
    std::exit(1);
  }
  SendFrame(c, kFrameAttach, "");
  if (AwaitDrawing(c, "(MAX 27 CHARS) :") < 0) {
    std::fprintf(stderr, "console_echo_bench: no screen on the socket\n");
    std::exit(1);
  }
  return c;
}

double TimeSocketEcho(SocketConsole& c, char letter) {
  DrainFrames(c);
  int64_t sent = NowNs();
  SendFrame(c, kFrameKeys, std::string(1, letter));
  int64_t back = AwaitDrawing(c, std::string(1, letter));
  if (back < 0) {
    std::fprintf(stderr, "console_echo_bench: no echo of %c on the socket\n", letter);
    std::exit(1);
  }
  return static_cast<double>(back - sent) / 1e3;
}

void Report(const char* what, const std::vector<double>& us) {
  std::printf("  %-28s median %7.1f us  p99 %7.1f us  max %8.1f us  (%zu samples)\n", what,
              Median(us), Percentile(us, 0.99), Percentile(us, 1.0), us.size());
}

// The harness, and every process it starts from now on, on the processor
// it runs on now.
void PinToOneProcessor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
  PinToOneProcessor();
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
  SocketConsole client = AttachSocket(home);

  std::vector<double> callerUs, socketUs, consoleUs;
  for (int i = 0; i < kWarmUp + samples; ++i) {
    // Letters of their own for each side: what is left unread of one
    // side's echo never passes for the other's.
    auto caller = [&] {
      double us = TimeEcho(door.master, door.master, static_cast<char>('a' + i % 13));
      Erase(door.master, door.master);
      return us;
    };
    auto tool = [&] {
      double us =
          TimeEcho(console.master, console.master, static_cast<char>('n' + (i + 6) % 13));
      Erase(console.master, door.master);
      return us;
    };
    // The caller's and the tool's in turn order, so that neither always
    // comes first; the socket's between them.
    double c = i % 2 == 0 ? caller() : 0;
    double s = i % 2 == 0 ? 0 : tool();
    double k = TimeSocketEcho(client, static_cast<char>('n' + i % 13));
    SendFrame(client, kFrameKeys, "\b");
    Await(door.master, "\b \b", "erase echo");
    if (i % 2 == 0) s = tool();
    else c = caller();
    if (i < kWarmUp) continue;
    callerUs.push_back(c);
    socketUs.push_back(k);
    consoleUs.push_back(s);
  }
  close(client.fd);
  Stop(console);
  Stop(door);
  RemoveBenchHome(home);

  std::printf("Console echo (key typed on the console to its echo there)\n");
  Report("caller's echo (line)", callerUs);
  Report("console's echo (socket)", socketUs);
  Report("through dialroll-console", consoleUs);
  double ratio = Percentile(consoleUs, 0.99) / Percentile(callerUs, 0.99);
  char detail[240];
  std::snprintf(detail, sizeof detail,
                "through dialroll-console/caller p99 %.2fx, median %.2fx (goal p99 <= %.1fx); "
                "socket/caller p99 %.2fx, median %.2fx",
                ratio, Median(consoleUs) / Median(callerUs), kAllowedP99Ratio,
                Percentile(socketUs, 0.99) / Percentile(callerUs, 0.99),
                Median(socketUs) / Median(callerUs));
  PrintVerdict("console-echo", ratio <= kAllowedP99Ratio, detail);
}
