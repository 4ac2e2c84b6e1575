/*
 * Runs a program as a child process, with its caller line, keyboard, screen and error output wired
 * to pseudo-terminals and pipes, so that a test can play the other end. StartDoor fills a
 * DoorProcess, the senders write to its descriptors, and the waits pump arriving output into its
 * strings, which only grow. A descriptor of -1 marks a side that is closed or not collected.
 * WaitForExit comes last, because it reaps the child. The rest are small file, shell and cleanup
 * helpers for such tests.
 */
#include "e2e/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/pseudo_terminal.h"

namespace {

// The steady clock keeps deadlines right when the wall clock is set during a run.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Relies on the descriptor being non-blocking: the loop ends when read reports nothing more, end
// of file or an error, and a blocking one would hang here.
void ReadAvailable(int fd, std::string& into) {
  if (fd < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

// Waits up to `ms` for output on any side and collects it.
void Pump(DoorProcess& d, int ms) {
  pollfd fds[3] = {{d.callerFd, POLLIN, 0}, {d.screenFd, POLLIN, 0},
                   {d.errorFd, POLLIN, 0}};
  // poll skips negative descriptors, and its result is not needed because the reads return at once
  // when there is nothing.
  poll(fds, 3, ms);
  ReadAvailable(d.callerFd, d.caller);
  ReadAvailable(d.screenFd, d.screen);
  ReadAvailable(d.errorFd, d.errors);
}

// Searches everything collected since the start, so text that came before the call counts, and the
// same text matches again next time. With ms 120 and no output it pumps for about 50, 50 and 20
// ms.
bool WaitFor(DoorProcess& d, const std::string& text, int ms, bool screen) {
  int64_t end = NowMs() + ms;
  for (;;) {
    const std::string& seen = screen ? d.screen : d.caller;
    if (seen.find(text) != std::string::npos) return true;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    Pump(d, static_cast<int>(left < 50 ? left : 50));
  }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The current directory of a door started without one of its own: a
// temporary directory of this test run's, gone when the run ends, so that
// nothing a door writes by a relative name lands in the checkout.
const std::string& DefaultWorkDir() {
  static ScratchHome dir("dialroll-e2e-cwd-");
  if (dir.dir().empty()) std::abort();
  return dir.dir();
}

}  // namespace

DoorProcess StartDoor(const DoorLaunch& launch) {
  DoorProcess d;
  const std::string& workDir = launch.workDir.empty() ? DefaultWorkDir() : launch.workDir;
  PseudoTerminal line = OpenPseudoTerminal();
  int master = line.master, slave = line.slave;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();
  PseudoTerminal console;
  if (launch.consoleTerminal || launch.keyboardTerminal)
    console = OpenPseudoTerminal({launch.consoleRows, launch.consoleCols});
  int consoleMaster = console.master, consoleSlave = console.slave;

  // Starts from a bare environment, so the test runner's own variables do not reach the door.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : launch.env) env.push_back(k + "=" + v);
  // The console sockets of doors run at once by parallel tests stay apart:
  // each BBS home has a run directory of its own, removed with it.
  auto home = launch.env.find("PCEXPRESS");
  if (launch.env.count("DIALROLL_RUN_DIR") == 0 && home != launch.env.end())
    env.push_back("DIALROLL_RUN_DIR=" + home->second + "/run");
  if (launch.remoteLine && launch.lineVariable)
    env.push_back("DIALROLL_COM1=" + line.slaveName);

  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no door outlives a failed test run
    // Every signal at its default, whatever the test runner ignores or
    // blocks, and no core files from doors that a test kills.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before the ioctl.
    if (launch.keyboardTerminal) {
      setsid();
      ioctl(consoleSlave, TIOCSCTTY, 0);
    }
    dup2(consoleSlave >= 0 ? consoleSlave : in[0], 0);
    dup2(launch.consoleTerminal ? consoleSlave : out[1], 1);
    dup2(launch.consoleTerminal && launch.errorsOnConsole ? consoleSlave : err[1], 2);
    // Zero is a real limit; only a negative value means none. A write past it raises SIGXFSZ,
    // which was put back to its default above.
    if (launch.fileSizeLimit >= 0) {
      rlimit limit = {static_cast<rlim_t>(launch.fileSizeLimit),
                      static_cast<rlim_t>(launch.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.inheritFd >= 0) {
      dup2(launch.inheritFd, launch.inheritAs);
      fcntl(launch.inheritAs, F_SETFD, 0);  // also when it had that number
      // A caller on descriptor 0 gets standard output as well, replacing what was set above;
      // standard error stays where it was.
      if (launch.inheritAs == 0 || launch.inheritedIsConsole) {
        dup2(launch.inheritFd, 0);
        dup2(launch.inheritFd, 1);
      }
    }
    if (launch.slaveAs >= 0) {
      dup2(slave, launch.slaveAs);
      fcntl(launch.slaveAs, F_SETFD, 0);
    }
    // Moved out of the way first, so that one's number in the door may be
    // another's number here.
    std::vector<std::pair<int, int>> extra;
    // For the pairs 5 to 6 and 6 to 5, the copies land on free numbers from 300 up, and both
    // targets are then filled from them. A direct dup2 of 5 onto 6 would lose the old 6.
    for (auto [from, as] : launch.extraFds) extra.push_back({fcntl(from, F_DUPFD, 300), as});
    for (auto [from, as] : extra) {
      dup2(from, as);
      fcntl(as, F_SETFD, 0);
    }
    auto kept = [&](int fd) {
      for (auto [from, as] : launch.extraFds)
        if (fd == as) return true;
      return fd == launch.inheritAs || fd == launch.slaveAs;
    };
    // The child also holds copies of the test's pipe ends. If it kept the writing end of its own
    // keyboard, it would never see end of file there.
    for (int fd = 3; fd < 512; ++fd)
      if (!kept(fd)) close(fd);
    // _exit skips the static destructors and stdio flushing that belong to the parent. WaitForExit
    // reports 126 for a failed chdir and 127 for a failed execve.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : launch.runThrough) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve does not search PATH, so the first of runThrough, or else the program, must be given
    // as a path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);
  if (!launch.remoteLine) {  // no caller on the pseudo-terminal: drop it
    close(master);
    master = -1;
  }
  // The parent drops the door's ends, otherwise the door's exit would show neither as end of file
  // on its output nor as EPIPE on its keyboard.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  d.pid = pid;
  d.callerFd = master;
  d.keyboardFd = in[1];
  d.screenFd = out[0];
  if (launch.consoleTerminal) {
    close(consoleSlave);
    close(in[1]);
    close(out[0]);
    d.keyboardFd = consoleMaster;
    // One terminal serves both sides here; the duplicate lets keyboard and screen be closed
    // separately.
    d.screenFd = dup(consoleMaster);
  } else if (launch.keyboardTerminal) {
    close(consoleSlave);
    close(in[1]);
    d.keyboardFd = consoleMaster;
  }
  d.errorFd = err[0];
  if (launch.screenUnread) {
    // Shrinks the pipe so that a door writing to a screen nobody reads soon blocks. The reading
    // end stays open, since closing it would give the door SIGPIPE instead.
    fcntl(d.screenFd, F_SETPIPE_SZ, 4096);
    d.unreadScreenFd = d.screenFd;
    d.screenFd = -1;
  }
  if (d.callerFd >= 0) SetNonBlocking(d.callerFd);
  if (d.screenFd >= 0) SetNonBlocking(d.screenFd);
  SetNonBlocking(d.errorFd);
  return d;
}

// Leaves its changes in the launch passed in. With remoteLine off, StartDoor drops its own caller
// terminal, and callerFd is then set to the master opened here.
DoorProcess StartDoorWithCallerOnStandardIo(DoorLaunch& launch, const std::string& line,
                                             const TerminalSettings& settings) {
  PseudoTerminal caller = OpenPseudoTerminal(settings);
  launch.remoteLine = false;
  launch.inheritFd = caller.slave;
  launch.inheritAs = 0;
  launch.env["DIALROLL_COM1"] = line;
  DoorProcess d = StartDoor(launch);
  close(caller.slave);
  SetNonBlocking(caller.master);
  d.callerFd = caller.master;
  return d;
}

bool WaitForCaller(DoorProcess& d, const std::string& text, int ms) {
  return WaitFor(d, text, ms, false);
}

bool WaitForScreen(DoorProcess& d, const std::string& text, int ms) {
  return WaitFor(d, text, ms, true);
}

void SendFromCaller(DoorProcess& d, const std::string& bytes) {
  if (write(d.callerFd, bytes.data(), bytes.size()) < 0) std::abort();
}

// A door that stopped before it read its keys (an error stop at its start)
// has closed its keyboard: the write then fails with EPIPE, and the SIGPIPE
// it raises is taken here instead of ending the test.
void SendFromKeyboard(DoorProcess& d, const std::string& bytes) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The signal goes to the writing thread, so blocking it there keeps it pending until
  // sigtimedwait takes it; unblocking first would deliver it.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  ssize_t n = write(d.keyboardFd, bytes.data(), bytes.size());
  int error = errno;
  if (n < 0 && error == EPIPE) {
    timespec none = {};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (n < 0 && error != EPIPE) std::abort();
}

// Safe to repeat, as the -1 shows it is done; WaitForExit calls it again after a test has.
void CloseKeyboard(DoorProcess& d) {
  if (d.keyboardFd >= 0) close(d.keyboardFd);
  d.keyboardFd = -1;
}

void HangUp(DoorProcess& d) {
  if (d.callerFd >= 0) close(d.callerFd);
  d.callerFd = -1;
}

// Returns the exit code, 128 plus the signal number for a door ended by a signal (SIGKILL, 9,
// gives 137), or -1 when time ran out and the door was killed here. It pumps while waiting, so a
// door blocked on a full pipe can go on and finish.
int WaitForExit(DoorProcess& d, int ms) {
  int64_t end = NowMs() + ms;
  int status = 0;
  for (;;) {
    // Asked before the pump, so that once the door is gone its last output is still collected.
    pid_t r = waitpid(d.pid, &status, WNOHANG);
    Pump(d, 0);
    if (r == d.pid) break;
    if (NowMs() > end) {
      kill(d.pid, SIGKILL);
      waitpid(d.pid, &status, 0);
      return -1;
    }
    Pump(d, 20);
  }
  ReadAvailable(d.callerFd, d.caller);
  ReadAvailable(d.screenFd, d.screen);
  ReadAvailable(d.errorFd, d.errors);
  CloseKeyboard(d);
  HangUp(d);
  close(d.screenFd);
  close(d.unreadScreenFd);
  close(d.errorFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BbsHome MakeBbsHome() {
  // A writable array, because mkdtemp puts the chosen name in place of the X's.
  char tmpl[] = "/tmp/dialroll-e2e-XXXXXX";
  BbsHome h;
  h.dir = mkdtemp(tmpl);
  h.textDir = h.dir + "/text";
  mkdir(h.textDir.c_str(), 0755);
  return h;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A missing file gives an empty string, just as an empty file does; FileThere tells the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileThere(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The redirections are appended to the command text, so in "a; b" they cover only b. The output
// files have fixed names, so commands run at once need separate scratch directories.
Ran RunShellIn(const std::string& scratchDir, const std::string& command) {
  std::string out = scratchDir + "/.out", err = scratchDir + "/.err";
  int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  Ran ran;
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadFile(out);
  ran.err = ReadFile(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return ran;
}

void RemoveRunDirOfUser(uid_t uid) {
  if (uid == 0) return;
  const std::string dir = "/tmp/dialroll-" + std::to_string(uid);
  struct stat st;
  // lstat does not follow a symbolic link, so a link under this name is left alone, as is a
  // directory owned by another user.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

Reaper::~Reaper() {
  int status;
  // A result of 0 means the child still runs. If it has already been reaped no signal is sent,
  // since its number may belong to another process by then.
  if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}
