// Signals to the real door: those that end it give the caller's line and
// the sysop's terminal back first and then end it as they would; a hang-up
// signal while a sysop program runs reaches the program's process group
// (which, on the door's own terminal, holds that terminal for the run).
// And what the door said on standard error while it drew its screen on the
// same terminal is the last thing on that terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"

namespace {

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
enum class Console { Pipes, KeyboardTerminal, Terminal };

TEST(Signals, HangUpSignalDuringASysopProgramReachesItsProcessGroup) {
  const std::pair<Console, const char*> consoles[] = {
      {Console::Pipes, "inheriting pipes"},
      {Console::KeyboardTerminal, "inheriting the keyboard's terminal"},
      {Console::Terminal, "on a pseudo-terminal of its own"},
  };
  for (auto [console, what] : consoles) {
    for (int sig : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::string(what) + ", " + strsignal(sig));
      bool onTerminal = console == Console::Terminal;
      SampleHome s(2400);
      std::string shell = s.home.dir + "/shell.sh", pidFile = s.home.dir + "/sleeper";
      WriteFile(shell, "#!/bin/sh\nsleep 60 &\necho $! > '" + pidFile + ".new'\n"
                       "mv '" + pidFile + ".new' '" + pidFile + "'\nwait\n");
      chmod(shell.c_str(), 0755);
      s.launch.env["COMSPEC"] = shell;
      s.launch.consoleTerminal = onTerminal;
      s.launch.keyboardTerminal = console == Console::KeyboardTerminal;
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

// The sysop's keyboard is the door's controlling terminal: a program that
// inherits it holds its foreground for the run (tcsetpgrp; a background
// group reading it would get SIGTTIN), reads the keys typed there, and the
// door takes the terminal back for the caller's entry afterwards.
TEST(Signals, ProgramOnTheDoorsOwnTerminalHoldsItsForegroundForTheRun) {
  SampleHome s(2400);
  std::string shell = s.home.dir + "/shell.sh", record = s.home.dir + "/record";
  WriteFile(shell, "#!/bin/sh\n"
                   "awk '{print \"group:\" $5 \" foreground:\" $8}' /proc/$$/stat > '" +
                       record + "'\n"
                   "read -r typed; echo \"read:$typed\" >> '" + record + "'\n");
  chmod(shell.c_str(), 0755);
  s.launch.env["COMSPEC"] = shell;
  s.launch.keyboardTerminal = true;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromKeyboard(d, "\x1b[15~");
  ASSERT_TRUE(Eventually([&] { return FileThere(record); }));
  SendFromKeyboard(d, "typed\r");
  ASSERT_TRUE(Eventually([&] { return ReadFile(record).find("read:") != std::string::npos; }));
  std::string seen = ReadFile(record);
  size_t group = seen.find("group:"), foreground = seen.find(" foreground:");
  ASSERT_NE(foreground, std::string::npos) << seen;
  std::string programGroup = seen.substr(group + 6, foreground - group - 6);
  EXPECT_EQ(programGroup, seen.substr(foreground + 12, seen.find('\n') - foreground - 12))
      << seen;
  EXPECT_GT(std::atoi(programGroup.c_str()), 0) << seen;
  EXPECT_NE(std::atoi(programGroup.c_str()), d.pid) << "a group of its own: " << seen;
  EXPECT_NE(seen.find("read:typed\n"), std::string::npos) << seen;
  // Back at the field: a key on the terminal is the door's again.
  SendFromKeyboard(d, "Qz");
  EXPECT_TRUE(WaitForCaller(d, "Qz"));
  kill(d.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(d), 1);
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
      "dialroll: cannot open caller line DIALROLL_COM1=/dev/ttyS9-none: No such file or "
      "directory";
  size_t first = d.screen.find(message);
  size_t last = d.screen.rfind(message);
  ASSERT_NE(last, std::string::npos) << d.screen;
  EXPECT_LT(first, last) << "said once only";
  // After it only the end's own line, said again too, and line ends: the
  // screen, the carrier message included, was all drawn before.
  const std::string end = "dialroll: node 1: the caller hung up (carrier lost)";
  size_t lastEnd = d.screen.rfind(end);
  ASSERT_NE(lastEnd, std::string::npos) << d.screen;
  EXPECT_EQ(d.screen.find_first_not_of("\r\n", last + message.size()), lastEnd)
      << d.screen.substr(last);
  EXPECT_EQ(d.screen.find_first_not_of("\r\n", lastEnd + end.size()), std::string::npos)
      << d.screen.substr(last);
  EXPECT_LT(d.screen.rfind("Carrier lost"), last);
}

}  // namespace
