/*
 * Launches a program on a fresh pseudo-terminal and times when given output reaches its master
 * side. Launch wires the descriptors, takes the clock and forks, and RunChild finishes the setup
 * in the child. ReadUntil then watches the master on the same monotonic clock, so its result minus
 * startNs is the elapsed time. Stop must end each run, since the Launched holds the process and
 * the open descriptors.
 */
#include "pty_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The pointers borrow the strings' storage, so `strings` must stay alive and unchanged until
// execve, which also needs the closing null.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

void Fail(const char* what) {
  perror(what);
  std::exit(2);
}

void MakeRaw(int fd) {
  termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: puts the standard descriptors in place and runs the program.
[[noreturn]] void RunChild(const LaunchPlan& plan, int stdinFd, int stdoutFd,
                           char** argv, char** envp) {
  int errFd = open(plan.errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(stdinFd, 0);
  dup2(stdoutFd, 1);
  dup2(errFd, 2);
  if (plan.descriptor3 >= 0) dup2(plan.descriptor3, 3);
  // Comes after the dup2 calls because it may close their sources; it also drops the child's
  // copies of the master and the pipe ends.
  for (int fd = plan.descriptor3 >= 0 ? 4 : 3; fd < 256; ++fd) close(fd);
  setsid();  // the pseudo-terminal is nobody's controlling terminal
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Launched Launch(const LaunchPlan& plan) {
  Launched l;
  char slaveName[256] = {};
  if (openpty(&l.master, &l.slave, slaveName, nullptr, nullptr) != 0) Fail("openpty");
  fcntl(l.master, F_SETFL, fcntl(l.master, F_GETFL) | O_NONBLOCK);
  if (plan.rawSlave) MakeRaw(l.slave);

  std::vector<std::string> argv = plan.argv;
  std::vector<std::string> env = plan.env;
  if (plan.slave == SlaveAs::LineEnv) env.push_back(std::string("DIALROLL_COM1=") + slaveName);
  if (plan.slave == SlaveAs::LastArg) argv.push_back(slaveName);

  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (plan.input == StdinIs::Pipe && pipe(in) != 0) Fail("pipe");
  if (plan.output == StdoutIs::Pipe && pipe(out) != 0) Fail("pipe");
  int devNull = open("/dev/null", O_RDWR);
  int stdinFd = plan.input == StdinIs::Pipe ? in[0] : devNull;
  int stdoutFd = plan.output == StdoutIs::Pipe    ? out[1]
                 : plan.output == StdoutIs::Slave ? l.slave
                                                  : devNull;
  // Built before the clock starts, so the copying is not timed and the child need not allocate
  // after fork.
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);

  l.startNs = NowNs();
  l.pid = fork();
  if (l.pid < 0) Fail("fork");
  if (l.pid == 0) RunChild(plan, stdinFd, stdoutFd, argp.data(), envp.data());

  close(devNull);
  if (in[0] >= 0) close(in[0]);
  // While this write end stayed open here, a reader of l.screen would never see end-of-file.
  if (out[1] >= 0) close(out[1]);
  l.keyboard = in[1];
  l.screen = out[0];
  if (l.screen >= 0) fcntl(l.screen, F_SETFL, fcntl(l.screen, F_GETFL) | O_NONBLOCK);
  return l;
}

int64_t ReadUntil(int fd, std::string& seen, const std::string& marker,
                  int64_t deadlineNs) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      // Backs up by the marker's length to find one split across two reads: with 100 bytes held
      // and a 5-byte marker, the search starts at 95.
      size_t from = seen.size() > marker.size() ? seen.size() - marker.size() : 0;
      seen.append(buf, static_cast<size_t>(n));
      if (seen.find(marker, from) != std::string::npos) return NowNs();
      continue;
    }
    int64_t left = deadlineNs - NowNs();
    if (left <= 0) return -1;
    pollfd p = {fd, POLLIN, 0};
    // Rounded up: with 400,000 ns left the division gives 0, and poll would spin until the
    // deadline.
    poll(&p, 1, static_cast<int>(left / 1000000) + 1);
  }
}

void Stop(Launched& l) {
  if (l.pid > 0) {
    kill(l.pid, SIGKILL);
    waitpid(l.pid, nullptr, 0);
  }
  l.pid = -1;
  CloseIfOpen(l.master);
  CloseIfOpen(l.slave);
  CloseIfOpen(l.keyboard);
  CloseIfOpen(l.screen);
}
