// Signals to the real door: those that end it give the caller's line and
// the sysop's terminal back first and then end it as they would; a hang-up
// signal while a sysop program runs reaches the program's process group.
// And what the door said on standard error while it drew its screen on the
// same terminal is the last thing on that terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"

namespace {

// The settings a new pseudo-terminal has, as both of the door's had.
termios FreshTerminalSettings() {
  int master, slave;
  termios t = {};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(slave);
    close(master);
  }
  return t;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

// Waits until `check` holds, for at most `ms`.
template <typename Check>
bool Eventually(Check check, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

// Gone, or dead and not yet reaped by whoever took it over.
bool Ended(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

TEST(Signals, EndingSignalsGiveTheTerminalsBackThenEndTheDoorAsTheyWould) {
  const termios fresh = FreshTerminalSettings();
  for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    SampleHome s(2400);
    s.launch.consoleTerminal = true;
    DoorProcess d = StartDoor(s.launch);
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    // Keep both terminals' far sides open to read their settings after.
    int line = dup(d.callerFd), console = dup(d.keyboardFd);
    termios during;
    tcgetattr(line, &during);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    tcgetattr(console, &during);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);

    kill(d.pid, sig);
    EXPECT_EQ(WaitForExit(d), 128 + sig);
    termios after;
    ASSERT_EQ(tcgetattr(line, &after), 0);
    EXPECT_TRUE(SameModes(after, fresh)) << "caller's line";
    ASSERT_EQ(tcgetattr(console, &after), 0);
    EXPECT_TRUE(SameModes(after, fresh)) << "sysop's terminal";
    close(line);
    close(console);
  }
}

// The shell leaves a child of its own in the background, in its process
// group, and waits; the signal passed on ends both, and the door ends with
// the carrier lost instead of waiting for them.
TEST(Signals, HangUpSignalDuringASysopProgramReachesItsProcessGroup) {
  for (bool onTerminal : {false, true}) {
    for (int sig : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::string(onTerminal ? "on a pseudo-terminal, " : "inheriting the console, ") +
                   strsignal(sig));
      SampleHome s(2400);
      std::string shell = s.home.dir + "/shell.sh", pidFile = s.home.dir + "/sleeper";
      WriteFile(shell, "#!/bin/sh\nsleep 60 &\necho $! > '" + pidFile + ".new'\n"
                       "mv '" + pidFile + ".new' '" + pidFile + "'\nwait\n");
      chmod(shell.c_str(), 0755);
      s.launch.env["COMSPEC"] = shell;
      s.launch.consoleTerminal = onTerminal;
      DoorProcess d = StartDoor(s.launch);
      ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
      SendFromKeyboard(d, "\x1b[15~");
      ASSERT_TRUE(Eventually([&] { return FileThere(pidFile); }));
      pid_t sleeper = std::stoi(ReadFile(pidFile));

      kill(d.pid, sig);
      EXPECT_EQ(WaitForExit(d), 1);
      EXPECT_TRUE(Eventually([&] { return Ended(sleeper); })) << "the sleeper still runs";
      if (!onTerminal) {
        EXPECT_TRUE(d.screen.ends_with(kCarrierLost)) << d.screen;
      }
      kill(sleeper, SIGKILL);
    }
  }
}

TEST(Signals, DiagnosticsAreTheLastThingOnTheSysopsTerminal) {
  SampleHome s(2400);
  s.launch.remoteLine = false;
  s.launch.env["DIALROLL_COM1"] = "/dev/ttyS9-none";
  s.launch.consoleTerminal = true;
  s.launch.errorsOnConsole = true;
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  const std::string message =
      "dialroll: cannot open caller line /dev/ttyS9-none: No such file or directory";
  size_t first = d.screen.find(message);
  size_t last = d.screen.rfind(message);
  ASSERT_NE(last, std::string::npos) << d.screen;
  EXPECT_LT(first, last) << "said once only";
  // After it only line ends: the screen, the carrier message included, was
  // all drawn before.
  EXPECT_EQ(d.screen.find_first_not_of("\r\n", last + message.size()), std::string::npos)
      << d.screen.substr(last);
  EXPECT_LT(d.screen.rfind("Carrier lost"), last);
}

}  // namespace
