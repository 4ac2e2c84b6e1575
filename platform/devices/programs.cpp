// Programs the sysop runs: the host program named by a DOS path, with the
// command tail split at blanks, on the local console; the door waits.
//
// When the local screen is drawn on a terminal or a console is attached,
// the program runs on an 80 x 25 pseudo-terminal of its own
// (openpty): its output goes through the screen model like the door's, and
// the sysop's keystrokes (the attached consoles' too) go to it. Otherwise
// it inherits the door's standard input, output and error, and the sysop's
// terminal is given back as it was found for the time of the run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/charset/cp437.h"
#include "platform/devices/attached_consoles.h"
#include "platform/devices/line.h"
#include "platform/devices/local_console.h"
#include "platform/devices/programs.h"
#include "platform/devices/signals.h"
#include "platform/devices/sysop_side.h"
#include "platform/devices/wait.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/program_start.h"
#include "platform/files/descriptors.h"
#include "platform/files/dos_files.h"
#include "platform/platform.h"

namespace {

constexpr unsigned short kProgramRows = 25;
constexpr unsigned short kProgramCols = 80;
// A terminfo entry that asks for no more than the PC console driver knows.
char kProgramTerm[] = "TERM=ansi.sys";
constexpr int kRelayPollMs = 100;
// How long output is still taken once the program has ended, should
// something it left behind keep the pseudo-terminal open.
constexpr int kAfterEndMs = 500;
// How often the end of a program is looked for where the system can't
// report it to a poll (no pidfd_open).
constexpr int kEndLookMs = 100;

int64_t lastRunEndMs = 0;

// --- What the child gets --------------------------------------------------

struct ChildPlan {
  std::vector<std::string> words;  // the program's path, then its arguments
  std::vector<char*> argv;
  std::vector<char*> envp;
  int terminal = -1;        // the pseudo-terminal's slave, or -1
  // The sysop's terminal, when the program inherits it and the door's group
  // holds its foreground: the program's group holds it for the run.
  int foreground = -1;
  int devNull = -1;         // stands in for standard descriptors below
  bool nullStd[3] = {};     // standard descriptors that must not pass on
};

void PointAtWords(ChildPlan& plan) {
  for (std::string& w : plan.words) plan.argv.push_back(w.data());
  plan.argv.push_back(nullptr);
}

// The door's environment as it is, or with TERM naming the PC console.
void PlanEnvironment(ChildPlan& plan, bool pcConsole) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (pcConsole && std::string_view(*e).rfind("TERM=", 0) == 0) continue;
    plan.envp.push_back(*e);
  }
  if (pcConsole) plan.envp.push_back(kProgramTerm);
  plan.envp.push_back(nullptr);
}

// The caller's line is FD_CLOEXEC; where it is a standard descriptor of
// the door, the program gets /dev/null there instead. A line on standard
// input or output leaves the door without a local console: the program
// gets none either.
void PlanStandardDescriptors(ChildPlan& plan) {
  int line = LineFd();
  for (int fd = 0; fd < 3; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    plan.nullStd[fd] = (fd < 2 && LineIsConsole()) || flags < 0 ||
                       (flags & FD_CLOEXEC) != 0 ||
                       (line >= 0 && SameFile(fd, line));
    if (plan.nullStd[fd] && plan.devNull < 0)
      plan.devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  }
}

// --- Starting it ----------------------------------------------------------

// Makes `group` the foreground process group of terminal `fd`, as a
// background process may when it blocks SIGTTOU.
void HandForeground(int fd, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// In the child, between fork and exec: only async-signal-safe calls. The
// program starts with the signals the door ignores at their defaults
// (SIGPIPE and SIGXFSZ always, SIGINT and SIGQUIT while it waits). It gets
// a process group of its own (setpgid; on the pseudo-terminal a session,
// setsid, with the slave as its TIOCSCTTY), so that a hang-up passed on
// reaches it and what it starts, and nothing else.
[[noreturn]] void BecomeProgram(const ChildPlan& plan, int report) {
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  if (plan.terminal >= 0) {
    setsid();
    ioctl(plan.terminal, TIOCSCTTY, 0);
  } else {
    setpgid(0, 0);
    if (plan.foreground >= 0) HandForeground(plan.foreground, getpid());
  }
  for (int fd = 0; fd < 3; ++fd) {
    int from = plan.terminal >= 0 ? plan.terminal
               : plan.nullStd[fd] ? plan.devNull
                                  : -1;
    if (from < 0) continue;
    dup2(from, fd);
    KeepOpenAcrossExec(fd);  // `from` may be `fd` itself, FD_CLOEXEC
  }
  execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  int err = errno;
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Forks the program; gives 0 and its pid, or the errno of a failed start.
// The report pipe is O_CLOEXEC: nothing read means the program runs.
int StartProgram(const ChildPlan& plan, pid_t& pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid = fork();
  if (pid == 0) BecomeProgram(plan, report[1]);
  int err = pid < 0 ? errno : 0;
  close(report[1]);
  if (pid > 0) {
    int execError = 0;
    ssize_t got;
    do got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    if (got == sizeof execError) err = execError;
  }
  close(report[0]);
  return err;
}

// SIGHUP or SIGTERM to the door goes on to the program's process group
// (kill(-pid)).
void PassHangUp(pid_t pid) {
  int sig = HangupSignalNumber();
  if (kill(-pid, sig) != 0) kill(pid, sig);
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for the program's end: waitpid(WNOHANG), then a poll on its
// pidfd_open descriptor (or every kEndLookMs). SIGHUP or SIGTERM coming
// meanwhile (or before) is passed on at once, unless `passed` says it was:
// the door then waits only for the program to take it.
void AwaitEnd(pid_t pid, bool passed) {
  int pidFd = OpenPidFd(pid);
  for (;;) {
    if (!passed && HangupSignalled()) {
      PassHangUp(pid);
      passed = true;
    }
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    // Attached consoles are let in meanwhile: they see the screen and the listing.
    pollfd fds[3] = {{pidFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0},
                     {AttachedWaitFd(), POLLIN, 0}};
    poll(fds, 3, pidFd >= 0 ? -1 : kEndLookMs);
    DrainWakePipe();
    if (fds[2].revents & POLLIN) AttachedServe();
  }
  if (pidFd >= 0) close(pidFd);
}

// --- The program's output on the local screen -----------------------------

// A byte that forms no UTF-8 shows as its own CP437 character, as a
// program writing for the PC console (ansi.sys's line drawing) means it.
void ShowHeldBytes(const Utf8Result& r) {
  for (int i = 0; i < r.heldCount; ++i) ConsoleShowGlyph(r.held[i]);
}

// ASCII, controls and escape codes go through the console driver; other
// characters show as their CP437 glyph, '?' where CP437 has none.
void FeedProgramByte(Utf8Decoder& d, uint8_t b) {
  Utf8Result r = Utf8Step(d, b);
  if (r.status == Utf8Status::NotUtf8) {
    ShowHeldBytes(r);
    if (!r.retry) return;
    r = Utf8Step(d, b);
    if (r.status == Utf8Status::NotUtf8) ShowHeldBytes(r);
  }
  if (r.status != Utf8Status::Character) return;
  if (r.codePoint < 0x80) {
    ConsoleWriteChar(static_cast<uint8_t>(r.codePoint));
  } else {
    ConsoleShowGlyph(r.cp437 >= 0 ? static_cast<uint8_t>(r.cp437) : '?');
  }
}

// --- Running on a pseudo-terminal -----------------------------------------

struct Relay {
  int master;
  int keys;          // the sysop's keyboard, -1 once it has ended
  std::string toProgram;
  Utf8Decoder utf8;
  bool ended;        // the program has ended (it may have left output)
  int64_t endedAt;
  bool hungUp;       // the door was told to end: the signal was passed on
};

// Gives false once the pseudo-terminal has reported its end.
bool TakeProgramOutput(Relay& r) {
  uint8_t bytes[4096];
  ssize_t n = read(r.master, bytes, sizeof bytes);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) FeedProgramByte(r.utf8, bytes[i]);
    SysopSideFlush();
    return true;
  }
  // EIO: every holder of the slave side has closed it.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void TakeKeystrokes(Relay& r) {
  char bytes[512];
  ssize_t n = read(r.keys, bytes, sizeof bytes);
  if (n > 0) r.toProgram.append(bytes, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) r.keys = -1;
}

void PassKeystrokes(Relay& r) {
  ssize_t n = write(r.master, r.toProgram.data(), r.toProgram.size());
  if (n > 0) r.toProgram.erase(0, static_cast<size_t>(n));
  else if (n < 0 && errno != EINTR && errno != EAGAIN) r.toProgram.clear();
}

// One round of the relay; gives false when the run is over.
bool RelayOnce(Relay& r, pid_t pid) {
  if (!r.hungUp && HangupSignalled()) {
    PassHangUp(pid);
    r.hungUp = true;
  }
  pollfd fds[4];
  nfds_t count = 0;
  short toMaster = POLLIN | (r.toProgram.empty() ? 0 : POLLOUT);
  fds[count++] = {r.master, toMaster, 0};
  bool watchKeys = r.keys >= 0 && r.toProgram.empty();
  if (watchKeys) fds[count++] = {r.keys, POLLIN, 0};
  nfds_t consoles = count;  // attached consoles come, leave and type meanwhile
  fds[count++] = {AttachedWaitFd(), POLLIN, 0};
  if (SignalWakeFd() >= 0) fds[count++] = {SignalWakeFd(), POLLIN, 0};
  poll(fds, count, kRelayPollMs);
  if (fds[consoles].revents & POLLIN) AttachedServe();

  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (!TakeProgramOutput(r)) return false;
  }
  if (fds[0].revents & POLLOUT) PassKeystrokes(r);
  if (watchKeys && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
    TakeKeystrokes(r);
  DrainWakePipe();

  int status;
  if (!r.ended && waitpid(pid, &status, WNOHANG) == pid) {
    r.ended = true;
    r.endedAt = MonotonicMs();
  }
  return !(r.ended && MonotonicMs() - r.endedAt >= kAfterEndMs);
}

int RunOnPseudoTerminal(ChildPlan& plan) {
  winsize size = {kProgramRows, kProgramCols, 0, 0};
  int master = -1;
  // No pseudo-terminal to be had: as near as DOS comes, too little memory.
  if (openpty(&master, &plan.terminal, nullptr, nullptr, &size) != 0)
    return ENOSPC;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(plan.terminal, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  pid_t pid = -1;
  int err = StartProgram(plan, pid);
  close(plan.terminal);
  plan.terminal = -1;
  if (err == 0) {
    Relay r = {master, KeyboardFd(), {}, {}, false, 0, false};
    AttachedKeysTo(&r.toProgram);  // what the attached consoles type is the program's
    while (RelayOnce(r, pid)) {
    }
    AttachedKeysTo(nullptr);
    ShowHeldBytes(Utf8Cut(r.utf8));
    SysopSideFlush();
    if (!r.ended) AwaitEnd(pid, r.hungUp);
  } else if (pid > 0) {
    AwaitEnd(pid, false);
  }
  close(master);
  return err;
}

// --- Running on the local console -------------------------------------------

// The door's foreground on the sysop's terminal passes to the program
// (tcsetpgrp, with SIGTTOU blocked), which
// may then read it (a background group would be stopped), and comes back
// before the door takes the terminal again.
int RunOnConsole(ChildPlan& plan) {
  PlanStandardDescriptors(plan);
  if (!plan.nullStd[0] && isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp())
    plan.foreground = STDIN_FILENO;
  ConsoleReleaseTerminal();
  pid_t pid = -1;
  int err = StartProgram(plan, pid);
  if (pid > 0) AwaitEnd(pid, false);
  if (plan.foreground >= 0) HandForeground(plan.foreground, getpgrp());
  ConsoleRetakeTerminal();
  if (plan.devNull >= 0) close(plan.devNull);
  return err;
}

// While the door waits, a Ctrl-C or Ctrl-\ on the sysop's terminal is the
// program's, not the door's: SIGINT and SIGQUIT are SIG_IGN.
struct IgnoredSignals {
  struct sigaction interrupt, quit;
};

void IgnoreTerminalSignals(IgnoredSignals& kept) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &kept.interrupt);
  sigaction(SIGQUIT, &ignore, &kept.quit);
}

void RestoreTerminalSignals(const IgnoredSignals& kept) {
  sigaction(SIGINT, &kept.interrupt, nullptr);
  sigaction(SIGQUIT, &kept.quit, nullptr);
}

}  // namespace

int64_t ProgramLastEndMs() { return lastRunEndMs; }

// DOS takes at most 79 characters of the path and 126 of the tail.
uint16_t RunProgram(std::string_view path, std::string_view tail) {
  path = path.substr(0, kDosPathMax);
  tail = tail.substr(0, kDosTailMax);
  if (path.empty()) return kDosFileNotFound;
  std::string hostPath;
  bool exists = false;
  // The program's own name as it stands (a link to it is run as a link):
  // exec resolves it, as the shell would.
  if (ResolveDosNameAsItStands(path, hostPath, exists) != kDosOk || !exists)
    return kDosFileNotFound;

  ChildPlan plan;
  plan.words.push_back(hostPath);
  SplitCommandTail(tail, plan.words);
  PointAtWords(plan);
  // A pseudo-terminal drawn into the screen whenever someone watches it:
  // the local terminal or an attached console.
  bool onTerminal = ConsoleDrawsOnTerminal() || AttachedAny();
  PlanEnvironment(plan, onTerminal);
  AttachedTellDoing(NodeDoing::Program);

  FlushOutput();
  IgnoredSignals kept;
  IgnoreTerminalSignals(kept);
  int err = onTerminal ? RunOnPseudoTerminal(plan) : RunOnConsole(plan);
  RestoreTerminalSignals(kept);
  // What the last wait saw is old news after the run: a caller who hung
  // up meanwhile is found by this very poll.
  ForgetWaitSaw();
  lastRunEndMs = MonotonicMs();
  return DosErrorOfProgramStart(err);
}
