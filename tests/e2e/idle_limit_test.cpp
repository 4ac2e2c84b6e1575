// A caller who says nothing (DIALROLL_IDLE_MINUTES): the real door on a
// pseudo-terminal or a telnet socket, on the real clock. The limit's unit
// is a minute, so each case here takes one; they run in parallel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "e2e/home_snapshot.h"
#include "e2e/sample_home.h"

namespace {

const std::string kEndLine =
    "\r\n\x1b[0m\x1b[40m\x1b[31mNO KEY PRESSED FOR 1 MINUTES, CALL ENDED\r\n";
const std::string kEndLogged =
    "dialroll: node 1: no key pressed for 1 minutes (DIALROLL_IDLE_MINUTES): the call ended\n";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the caller got after the first prompt.
std::string AfterPrompt(const std::string& caller) {
  size_t at = caller.find(kNamePrompt);
  return at == std::string::npos ? "(no prompt) " + caller
                                 : caller.substr(at + std::string(kNamePrompt).size());
}

bool StillRunning(const DoorProcess& d) {
  int status;
  return waitpid(d.pid, &status, WNOHANG) == 0;
}

// Keeps the door's output drained until `ms` after `start`.
void DrainUntil(DoorProcess& d, int64_t start, int64_t ms) {
  while (NowMs() < start + ms) WaitForCaller(d, "\x01 never sent", 100);
}

// A home whose lists are there already (the door makes missing ones at its
// start), with a limit of one minute.
struct IdleHome : SampleHome {
  IdleHome() : SampleHome(2400) {
    launch.env["DIALROLL_IDLE_MINUTES"] = "1";
    WriteFile(home.dir + "/dlroll.!sc", "");
    WriteFile(home.dir + "/dlroll.!ns", "");
  }
};

// With a limit of one minute the bell comes as the silence begins (a minute
// before the end), and the end a minute after the door's start: the end
// line, the log's line, the carrier line on the local screen alone, exit
// code 1, and no file changed.
TEST(IdleLimit, SilentCallerOnAPseudoTerminalIsEndedAfterTheLimit) {
  IdleHome s;
  HomeSnapshot before = SnapshotOf(s.home);
  int64_t start = NowMs();
  DoorProcess d = StartDoor(s.launch);
  Reaper reaper{d.pid};
  ASSERT_TRUE(WaitForCaller(d, std::string(kNamePrompt) + "\a", 2000)) << d.caller;
  EXPECT_LT(NowMs() - start, 1000) << "the bell, a minute before the end";
  ASSERT_TRUE(WaitForCaller(d, kEndLine, 65000)) << d.caller;
  int64_t ended = NowMs() - start;
  EXPECT_GE(ended, 59500);
  EXPECT_LE(ended, 61000);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(AfterPrompt(d.caller), "\a" + kEndLine);
  EXPECT_TRUE(d.screen.ends_with(kEndLine + kCarrierLost)) << d.screen;
  EXPECT_EQ(d.errors, kEndLogged);
  EXPECT_TRUE(SnapshotOf(s.home) == before);
}

// On a telnet line the caller's client may keep the connection busy with
// telnet's own commands (NOP, a window size): they are no keys.
TEST(IdleLimit, TelnetCommandsDoNotKeepASilentCall) {
  IdleHome s;
  HomeSnapshot before = SnapshotOf(s.home);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  s.launch.remoteLine = false;
  s.launch.inheritFd = sv[0];
  s.launch.inheritAs = 5;
  s.launch.env["DIALROLL_COM1"] = "telnet:fd:5";
  int64_t start = NowMs();
  DoorProcess d = StartDoor(s.launch);
  Reaper reaper{d.pid};
  close(sv[0]);
  d.callerFd = sv[1];
  fcntl(d.callerFd, F_SETFL, O_NONBLOCK);
  ASSERT_TRUE(WaitForCaller(d, std::string(kNamePrompt) + "\a", 2000)) << d.caller;
  EXPECT_LT(NowMs() - start, 1000);
  const std::string nop("\xff\xf1", 2);
  const std::string windowSize("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9);
  for (int64_t at : {20000, 40000, 55000}) {
    DrainUntil(d, start, at);
    SendFromCaller(d, at == 40000 ? windowSize : nop);
  }
  ASSERT_TRUE(WaitForCaller(d, kEndLine, 10000)) << d.caller;
  int64_t ended = NowMs() - start;
  EXPECT_GE(ended, 59500);
  EXPECT_LE(ended, 61000);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(AfterPrompt(d.caller), "\a" + kEndLine);
  EXPECT_EQ(d.errors, kEndLogged);
  EXPECT_TRUE(SnapshotOf(s.home) == before);
}

// A key the caller types starts the count anew, even one the door then
// drops (here Ctrl-A, which no field takes): a call with a key
// every 50 s lives on past the minute.
TEST(IdleLimit, CallersKeyKeepsTheCallEvenOneTheDoorDrops) {
  IdleHome s;
  int64_t start = NowMs();
  DoorProcess d = StartDoor(s.launch);
  Reaper reaper{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  DrainUntil(d, start, 50000);
  SendFromCaller(d, "\x01");
  // No echo, but the bell: with a limit of one minute a new silence is a
  // minute before its end at once.
  ASSERT_TRUE(WaitForCaller(d, "\a\a"));
  DrainUntil(d, start, 70000);
  EXPECT_TRUE(StillRunning(d));
  EXPECT_EQ(AfterPrompt(d.caller), "\a\a");
  HangUp(d);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors, "dialroll: node 1: the caller hung up (carrier lost)\n");
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost));
}

// The sysop's key counts as the caller's does (here Up, a minute more).
TEST(IdleLimit, SysopsKeyKeepsTheCall) {
  IdleHome s;
  int64_t start = NowMs();
  DoorProcess d = StartDoor(s.launch);
  Reaper reaper{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  DrainUntil(d, start, 50000);
  SendFromKeyboard(d, "\x1b[A");
  DrainUntil(d, start, 70000);
  EXPECT_TRUE(StillRunning(d));
  EXPECT_EQ(AfterPrompt(d.caller), "\a\a");
  kill(d.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors, "dialroll: node 1: SIGTERM came: the call counts as lost\n");
}

// While a sysop's program runs the count waits: a shell that outlasts the
// limit does not end the call, during its run or at its end.
TEST(IdleLimit, SysopsProgramHoldsTheCount) {
  IdleHome s;
  std::string shell = s.home.dir + "/shell.sh";
  WriteFile(shell, "#!/bin/sh\nexec sleep 64\n");
  chmod(shell.c_str(), 0755);
  s.launch.env["COMSPEC"] = shell;
  int64_t start = NowMs();
  DoorProcess d = StartDoor(s.launch);
  Reaper reaper{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromKeyboard(d, "\x1b[15~");
  ASSERT_TRUE(WaitForCaller(d, "Sysop jumped to DOS.....\r\n"));
  DrainUntil(d, start, 72000);
  EXPECT_TRUE(StillRunning(d));
  EXPECT_EQ(d.caller.find("NO KEY PRESSED"), std::string::npos) << d.caller;
  HangUp(d);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors, "dialroll: node 1: the caller hung up (carrier lost)\n");
}

// A value that is no number of minutes from 0 to 1440 is named, and counts
// as unset; empty and 0 mean no limit, without a word.
TEST(IdleLimit, ValueOfNoKnownFormIsNamedAndCountsAsUnset) {
  const struct {
    const char* value;
    bool named;
  } cases[] = {{"abc", true}, {"1441", true}, {"-1", true}, {"5m", true},
               {" 5", true},  {"", false},    {"0", false}, {"1440", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SampleHome s(2400);
    s.launch.env["DIALROLL_IDLE_MINUTES"] = c.value;
    DoorProcess d = StartDoor(s.launch);
    Reaper reaper{d.pid};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    EXPECT_EQ(AfterPrompt(d.caller), "") << "no bell";
    HangUp(d);
    EXPECT_EQ(WaitForExit(d), 1);
    std::string named = std::string("dialroll: DIALROLL_IDLE_MINUTES=") + c.value +
                        " is not a number of minutes from 0 to 1440: no idle limit\n";
    EXPECT_EQ(d.errors, (c.named ? named : "") +
                            "dialroll: node 1: the caller hung up (carrier lost)\n");
  }
}

}  // namespace
