/*
 * Runs the console program in a child process, types to it, gathers what it writes and takes its
 * exit code. StartConsole wires the child to a pseudo-terminal or to pipes and returns the
 * parent's ends in a ConsoleClient, which the other functions share. Output reaches its strings
 * only while one of the wait functions runs, since nothing reads in the background. On a normal
 * exit WaitForConsoleExit closes the descriptors, so it comes last.
 */
#include "e2e/console_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "e2e/pseudo_terminal.h"

namespace {

const std::string kConsoleBinary = std::string(DIALROLL_BIN_DIR) + "/dialroll-console";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Collect(int fd, std::string& into) {
  if (fd < 0) return;
  char buf[4096];
  // The descriptors are non-blocking, so an error ends the loop once nothing is waiting, as end of
  // file does.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) into.append(buf, static_cast<size_t>(n));
}

void Pump(ConsoleClient& c, int ms) {
  pollfd fds[2] = {{c.screenFd, POLLIN, 0}, {c.errorFd, POLLIN, 0}};
  poll(fds, 2, ms);
  Collect(c.screenFd, c.screen);
  Collect(c.errorFd, c.errors);
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

ConsoleClient StartConsole(const ConsoleRun& run) {
  ConsoleClient c;
  int master = -1, slave = -1, in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
  if (run.onTerminal) {
    PseudoTerminal terminal = OpenPseudoTerminal({run.rows, run.cols});
    master = terminal.master;
    slave = terminal.slave;
    tcgetattr(slave, &c.terminalAtStart);
    c.onTerminal = true;
  } else if (pipe(in) || pipe(out)) {
    std::abort();
  }
  if (pipe(err)) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child leaves the test's session and dup2 gives it no controlling terminal, so
    // ResizeConsole has to send SIGWINCH itself.
    if (run.onTerminal) setsid();
    dup2(run.onTerminal ? slave : in[0], 0);
    dup2(run.onTerminal ? slave : out[1], 1);
    dup2(err[1], 2);
    // Among these are the parent's pipe ends: a child that kept the write end of its own input
    // would never see end of file there.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<std::string> words = run.wrapper;
    words.push_back(kConsoleBinary);
    for (const std::string& a : run.args) words.push_back(a);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = run.env;
    env.push_back("PATH=/usr/bin:/bin:/usr/sbin:/sbin");
    if (run.runDirSet) env.push_back("DIALROLL_RUN_DIR=" + run.runDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  c.pid = pid;
  if (run.onTerminal) {
    close(slave);
    c.keysFd = master;
    // A second descriptor for the same master lets CloseConsoleKeys close the keys while the
    // screen can still be read.
    c.screenFd = dup(master);
  } else {
    close(in[0]);
    close(out[1]);
    c.keysFd = in[1];
    c.screenFd = out[0];
  }
  close(err[1]);
  c.errorFd = err[0];
  NonBlocking(c.screenFd);
  NonBlocking(c.errorFd);
  return c;
}

bool WaitForConsole(ConsoleClient& c, const std::string& text, int ms) {
  int64_t end = NowMs() + ms;
  while (c.screen.find(text) == std::string::npos) {
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    Pump(c, static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

void TypeOnConsole(ConsoleClient& c, const std::string& bytes) {
  if (write(c.keysFd, bytes.data(), bytes.size()) < 0) std::abort();
}

void ResizeConsole(ConsoleClient& c, unsigned short rows, unsigned short cols) {
  winsize size = {rows, cols, 0, 0};
  ioctl(c.keysFd, TIOCSWINSZ, &size);
  kill(c.pid, SIGWINCH);  // as the terminal's driver tells its foreground
}

void CloseConsoleKeys(ConsoleClient& c) {
  if (c.keysFd >= 0 && c.keysFd != c.screenFd) close(c.keysFd);
  c.keysFd = -1;
}

int WaitForConsoleExit(ConsoleClient& c, int ms) {
  int64_t end = NowMs() + ms;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    // Reading while waiting keeps a console with much output from blocking on a full pipe and
    // never ending. Once it is reaped, a timeout of 0 takes what is left without a delay.
    Pump(c, r == c.pid ? 0 : 20);
    if (r == c.pid) break;
    if (NowMs() > end) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
  }
  Collect(c.screenFd, c.screen);
  if (c.onTerminal) tcgetattr(c.screenFd, &c.terminalAtExit);  // the master shares them
  CloseConsoleKeys(c);
  close(c.screenFd);
  close(c.errorFd);
  c.pid = -1;
  // Death by a signal gives 128 plus its number: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ListNodes(const std::string& runDir) {
  ConsoleRun run;
  run.runDir = runDir;
  return ListNodes(run);
}

std::string ListNodes(ConsoleRun run) {
  run.args.clear();
  run.onTerminal = false;
  ConsoleClient c = StartConsole(run);
  CloseConsoleKeys(c);
  WaitForConsoleExit(c);
  // Errors follow the listing, so a test can look for rows and complaints in one string.
  return c.screen + c.errors;
}
