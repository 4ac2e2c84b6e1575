// The caller's line of the real door: hang-ups, signals, inherited sockets,
// raw mode given back, and descriptors kept from programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/sample_home.h"

namespace {

TEST(CallerLine, HangUpWhileAFieldIsAwaitedEndsWithExitCode1) {
  SampleHome s(2400);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, "Night");
  ASSERT_TRUE(WaitForCaller(d, "Night"));
  HangUp(d);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_TRUE(d.screen.ends_with(std::string("Night") + kCarrierLost)) << d.screen;
  EXPECT_EQ(s.File("dlroll.!sc"), "");
}

TEST(CallerLine, HangupAndTermSignalsCountAsALostCarrier) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SampleHome s(2400);
    DoorProcess d = StartDoor(s.launch);
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    kill(d.pid, sig);
    EXPECT_EQ(WaitForExit(d), 1) << sig;
    EXPECT_TRUE(d.screen.ends_with(kCarrierLost));
  }
}

TEST(CallerLine, RawModeIsGivenBackAsItWasFound) {
  SampleHome s(2400);
  // The settings a new pseudo-terminal has, as the door's had at its start.
  PseudoTerminal fresh = OpenPseudoTerminal();
  termios before;
  ASSERT_EQ(tcgetattr(fresh.slave, &before), 0);
  close(fresh.slave);
  close(fresh.master);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  termios during;
  tcgetattr(d.callerFd, &during);  // the pair shares one setting
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  kill(d.pid, SIGTERM);
  // Keep the caller's side open to read the settings afterwards.
  int caller = dup(d.callerFd);
  EXPECT_EQ(WaitForExit(d), 1);
  termios after;
  ASSERT_EQ(tcgetattr(caller, &after), 0);
  close(caller);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(CallerLine, LineThatCannotBeOpenedIsNamedAndHasNoCarrier) {
  SampleHome s(2400);
  s.launch.remoteLine = false;
  s.launch.env["DIALROLL_COM1"] = "/nonexistent/tty";
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_NE(d.errors.find("dialroll: cannot open caller line DIALROLL_COM1=/nonexistent/tty: "),
            std::string::npos)
      << d.errors;
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost));
}

TEST(CallerLine, SecondPortIsNamedByItsOwnVariable) {
  CallerRecord caller;
  caller.comPort = 2;
  SampleHome s(2400, caller);
  s.launch.remoteLine = false;
  s.launch.env["DIALROLL_COM2"] = "/nonexistent/com2";
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_NE(d.errors.find("dialroll: cannot open caller line DIALROLL_COM2=/nonexistent/com2: "
                          "No such file or directory\n"),
            std::string::npos)
      << d.errors;
}

// Without its variable a port is its serial device, and the sysop learns
// which variable would name another line. (A port no machine has a device
// for, so that nothing is opened.)
TEST(CallerLine, PortWithoutItsVariableNamesTheVariable) {
  CallerRecord caller;
  caller.comPort = 200;
  SampleHome s(2400, caller);
  s.launch.remoteLine = false;
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors,
            "dialroll: cannot open caller line /dev/ttyS199 (DIALROLL_COM200 is not set): "
            "No such file or directory\n"
            "dialroll: node 1: the caller hung up (carrier lost)\n");
}

struct SocketLine {
  int door = -1;
  int caller = -1;
  SocketLine() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    door = sv[0];
    caller = sv[1];
  }
  void Send(const std::string& bytes) {
    if (write(caller, bytes.data(), bytes.size()) < 0) std::abort();
  }
  std::string ReadAll() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(caller, buf, sizeof buf)) > 0) got.append(buf, n);
    return got;
  }
};

// The door gets the line as the inherited descriptor `as`, fd:`as`.
void LineOnSocket(SampleHome& s, const SocketLine& line, int as) {
  s.launch.remoteLine = false;
  s.launch.inheritFd = line.door;
  s.launch.inheritAs = as;
  s.launch.env["DIALROLL_COM1"] = "fd:" + std::to_string(as);
}

TEST(CallerLine, InheritedSocketCarriesTheCall) {
  SampleHome s(2400);
  SocketLine line;
  LineOnSocket(s, line, 5);
  DoorProcess d = StartDoor(s.launch);
  close(line.door);
  line.Send("Sock\r123\r\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  std::string got = line.ReadAll();
  EXPECT_NE(got.find("Sock\r\r\n"), std::string::npos);
  EXPECT_TRUE(got.ends_with("Updating LOGOFF files please wait.. "));
  close(line.caller);
}

TEST(CallerLine, ClosedSocketIsALostCarrierNotASignalDeath) {
  SampleHome s(2400);
  SocketLine line;
  LineOnSocket(s, line, 5);
  close(line.caller);  // gone before the door writes its greeting
  DoorProcess d = StartDoor(s.launch);
  close(line.door);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost));
}

TEST(CallerLine, LineOnStandardInputLeavesNoLocalConsole) {
  SampleHome s(2400);
  SocketLine line;
  LineOnSocket(s, line, 0);
  std::filesystem::remove(s.home.dir + "/express.cf0");
  DoorProcess d = StartDoor(s.launch);
  close(line.door);
  line.Send("a\rb\rc\r");
  EXPECT_EQ(WaitForExit(d), 2);
  EXPECT_EQ(d.screen, "");
  // The sysop's diagnostic, which holds the door's own line: it is not
  // said twice.
  EXPECT_EQ(d.errors, "dialroll: " + s.home.dir +
                          "/express.cf0: No such file or directory"
                          " (Runtime error 002 at 0001:0110)\n");
  EXPECT_TRUE(line.ReadAll().ends_with("Updating LOGOFF files please wait.. "));
  close(line.caller);
}

bool IsCloseOnExec(pid_t pid, const std::string& fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
  std::string key;
  while (info >> key) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      return (std::stoul(octal, nullptr, 8) & 02000000) != 0;
    }
  }
  return false;
}

TEST(CallerLine, EveryDescriptorBeyondTheConsoleIsCloseOnExec) {
  SampleHome s(2400);
  SocketLine line;
  LineOnSocket(s, line, 7);  // an inherited line too
  DoorProcess d = StartDoor(s.launch);
  close(line.door);
  char buf[512];
  for (int tries = 0; tries < 100; ++tries) {  // wait for the greeting
    if (read(line.caller, buf, sizeof buf) > 0) break;
  }
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(d.pid) + "/fd")) {
    std::string fd = e.path().filename();
    if (fd == "0" || fd == "1" || fd == "2") continue;
    ++seen;
    EXPECT_TRUE(IsCloseOnExec(d.pid, fd)) << "fd " << fd;
  }
  EXPECT_GE(seen, 1);
  close(line.caller);
  EXPECT_EQ(WaitForExit(d), 1);
}

TEST(CallerLine, HangUpDuringTheShellEndsThePollThatRanIt) {
  SampleHome s(2400);
  SocketLine line;
  LineOnSocket(s, line, 5);
  std::string shell = s.home.dir + "/shell.sh";
  WriteFile(shell, "#!/bin/sh\nsleep 0.4\n");
  chmod(shell.c_str(), 0755);
  s.launch.env["COMSPEC"] = shell;
  std::string editorRan = s.home.dir + "/editor-ran";
  WriteFile(s.home.dir + "/usered.exe", "#!/bin/sh\ntouch '" + editorRan + "'\n");
  chmod((s.home.dir + "/usered.exe").c_str(), 0755);
  DoorProcess d = StartDoor(s.launch);
  close(line.door);
  char buf[512];
  std::string got;
  while (got.find("CHARS) : ") == std::string::npos) {
    ssize_t n = read(line.caller, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  // F5, and F6 waiting behind it; the caller hangs up while the shell
  // runs. The poll that ran the shell finds the carrier gone and ends the
  // door: the user editor never runs.
  SendFromKeyboard(d, "\x1b[15~\x1b[17~");
  ASSERT_TRUE(WaitForScreen(d, "Sysop jumped to DOS.....\r\n"));
  close(line.caller);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost)) << d.screen;
  EXPECT_FALSE(FileThere(editorRan));
}

}  // namespace

// A signal that does not end the door (SIGWINCH: the sysop's terminal is resized)
// while the line is slow to take a long text: the text still arrives whole.
TEST(CallerLine, ResizeWhileTheLineIsSlowLosesNoOutput) {
  SampleHome s(2400);
  s.launch.consoleTerminal = true;  // the door then watches for SIGWINCH
  std::string startScreen;
  for (int i = 0; i < 3000; ++i)
    startScreen += "row " + std::to_string(i) + " " + std::string(60, '.') + "\r\n";
  WriteFile(s.home.dir + "/chatstar.asc", startScreen);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromKeyboard(d, "\x1bOP");  // F1: the chat sends its start screen
  // The caller reads nothing for a while: the door waits for the line to
  // take more, and is resized meanwhile.
  for (int i = 0; i < 20; ++i) {
    usleep(50 * 1000);
    kill(d.pid, SIGWINCH);
  }
  EXPECT_TRUE(WaitForCaller(d, startScreen, 30000))
      << "the caller got " << d.caller.size() << " bytes";
  kill(d.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(d), 1);
}
