// What the sysop's log learns from the real door: its standard error read
// from a pipe, as a service's journal takes it. Every diagnostic is one
// line of text that starts with "dialroll: " and names the file, the
// directory or the setting to look at; what the caller and the local
// screen get stays as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "e2e/home_snapshot.h"
#include "e2e/sample_home.h"

namespace {

const std::string kTyped = "Night Owl\r555-0100\rHamburg\r";

// Each line of the log is text: no CR, "dialroll: " in front, LF at the end.
void ExpectLogLines(const std::string& log) {
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  EXPECT_TRUE(log.empty() || log.back() == '\n') << log;
  for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
    EXPECT_EQ(log.compare(at, 10, "dialroll: "), 0) << log.substr(at);
}

std::string OwnerName(uid_t uid) {
  passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_name : "uid " + std::to_string(uid);
}

struct StopCase {
  const char* what;
  std::function<void(SampleHome&)> breakHome;
  int code;
  const char* place;  // SSSS:OOOO of the runtime error
  // The log, given the home and the text directory.
  std::function<std::string(const std::string& home, const std::string& text)> log;
};

// A local caller types a whole entry into a home that is broken one way;
// the door stops with the runtime error on its screen, and the log says
// which file, why, and what names a directory that is missing.
TEST(SysopLog, EveryErrorStopNamesTheFileTheReasonAndTheRuntimeError) {
  const StopCase cases[] = {
      {"a mistyped PCEXPRESS",
       [](SampleHome& s) { s.launch.env["PCEXPRESS"] = s.home.dir + "/bsb"; }, 3,
       "0001:0040",
       [](const std::string& h, const std::string&) {
         return "dialroll: the BBS home directory " + h + "/bsb (PCEXPRESS) is missing\n"
                "dialroll: " + h + "/bsb/dlroll.!sc: No such file or directory"
                " (Runtime error 003 at 0001:0040)\n";
       }},
      {"a removed text directory",
       [](SampleHome& s) { rmdir(s.home.textDir.c_str()); }, 3, "0001:0200",
       [](const std::string& h, const std::string& t) {
         return "dialroll: the text directory " + t + " (named in " + h +
                "/express.cf0) is missing\n"
                "dialroll: " + t + "/logoff.asc: No such file or directory"
                " (Runtime error 003 at 0001:0200)\n";
       }},
      {"no configuration file",
       [](SampleHome& s) { unlink((s.home.dir + "/express.cf0").c_str()); }, 2, "0001:0110",
       [](const std::string& h, const std::string&) {
         return "dialroll: " + h + "/express.cf0: No such file or directory"
                " (Runtime error 002 at 0001:0110)\n";
       }},
      {"a configuration file cut short",
       [](SampleHome& s) { WriteFile(s.home.dir + "/express.cf0", "short"); }, 100,
       "0001:0118",
       [](const std::string& h, const std::string&) {
         return "dialroll: " + h + "/express.cf0: the file ends before the record does"
                " (Runtime error 100 at 0001:0118)\n";
       }},
      {"a read-only ANSI screen",
       [](SampleHome& s) {
         WriteFile(s.home.textDir + "/logoff.ans", "old");
         chmod((s.home.textDir + "/logoff.ans").c_str(), 0444);
       },
       5, "0001:0300",
       [](const std::string&, const std::string& t) {
         return "dialroll: " + t + "/logoff.ans: Permission denied"
                " (Runtime error 005 at 0001:0300)\n";
       }},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
    c.breakHome(s);
    DoorProcess d = StartDoor(s.launch);
    SendFromKeyboard(d, kTyped);
    EXPECT_EQ(WaitForExit(d, 20000), c.code);
    std::string stop = "Runtime error " + std::string(c.code < 10 ? "00" : "") +
                       std::to_string(c.code) + " at " + c.place + ".\r\n";
    EXPECT_TRUE(d.screen.ends_with(stop)) << d.screen;
    EXPECT_EQ(d.errors, c.log(s.home.dir, s.home.textDir));
    ExpectLogLines(d.errors);
  }
}

// A screen the door's user may not write because it is another user's: the
// log also says whose it is and whom the door runs as, for the chown.
TEST(SysopLog, ScreenOfAnotherUserNamesBothUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  SampleHome s(0);
  chmod(s.home.dir.c_str(), 0777);
  chmod(s.home.textDir.c_str(), 0777);
  for (const char* name : {"express.cf0", "pcedoor.da1"})
    chmod((s.home.dir + "/" + name).c_str(), 0666);
  for (const char* name : {"dlroll.!sc", "dlroll.!ns"}) {
    WriteFile(s.home.dir + "/" + name, "");
    chmod((s.home.dir + "/" + name).c_str(), 0666);
  }
  std::string screen = s.home.textDir + "/logoff.asc";
  WriteFile(screen, "old plain");
  chmod(screen.c_str(), 0644);
  s.launch.runThrough = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                         "--clear-groups"};
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, kTyped);
  EXPECT_EQ(WaitForExit(d, 20000), 5) << d.errors;
  EXPECT_EQ(d.errors, "dialroll: " + screen +
                          ": Permission denied (Runtime error 005 at 0001:0200)\n"
                          "dialroll: " + screen + " belongs to " + OwnerName(0) +
                          "; the door runs as " + OwnerName(65534) + "\n");
  EXPECT_EQ(ReadFile(screen), "old plain");
}

// No door information for the node: the screen's line is as it was, the
// log names the file, the node and who writes it. The door then runs as a
// local call, which the end of its piped keyboard ends.
TEST(SysopLog, MissingDoorInformationNamesTheFileAndTheNode) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool readOnly;  // pcedoor.da1 is there, read-only
    std::string screenName;
    std::string logged;  // after "dialroll: ", with H for the home
  } cases[] = {
      {"node 3", {"3"}, false, "PCEDOOR.DA3",
       "no door information H/pcedoor.da3 for node 3; the BBS writes it before each "
       "call, or dialroll-door32 does\n"},
      {"no node number", {}, false, "PCEDOOR.DA",
       "no door information H/pcedoor.da (dialroll was started without its node "
       "number); the BBS writes it before each call, or dialroll-door32 does\n"},
      {"a read-only file", {"1"}, true, "PCEDOOR.DA1",
       "cannot open the door information H/pcedoor.da1 for node 1: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(2400);
    if (c.readOnly) chmod((s.home.dir + "/pcedoor.da1").c_str(), 0444);
    s.launch.args = c.args;
    s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
    DoorProcess d = StartDoor(s.launch);
    ASSERT_TRUE(WaitForScreen(d, c.screenName + " Not found!\x1b[0m\r\n")) << d.screen;
    CloseKeyboard(d);
    EXPECT_EQ(WaitForExit(d), 1);
    std::string logged = c.logged;
    logged.replace(logged.find("H/"), 1, s.home.dir);
    std::string node = c.args.empty() ? "the node without a number" : "node " + c.args[0];
    EXPECT_EQ(d.errors, "dialroll: " + logged + "dialroll: " + node +
                            ": the local keyboard came to its end (a local call)\n");
    ExpectLogLines(d.errors);
  }
}

TEST(SysopLog, NoPcexpressIsNamedOnTheScreenAndInTheLog) {
  SampleHome s(0);
  s.launch.env.erase("PCEXPRESS");
  s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.screen, "PcExpress environment not found!\r\n");
  EXPECT_EQ(d.errors,
            "dialroll: PCEXPRESS is not set or empty: it names the BBS home directory, "
            "e.g. PCEXPRESS=/srv/bbs\n");
}

// Keys piped into a local call: what they type is taken, and their end
// ends the door as a lost carrier does.
TEST(SysopLog, LocalCallEndsAtTheEndOfItsPipedKeys) {
  const struct {
    const char* what;
    std::string keys;
    int code;
    bool added;
  } cases[] = {
      {"no keys (</dev/null)", "", 1, false},
      {"half an entry", "Night Owl\r555-", 1, false},
      {"a whole entry", kTyped, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    DoorProcess d = StartDoor(s.launch);
    SendFromKeyboard(d, c.keys);
    CloseKeyboard(d);
    EXPECT_EQ(WaitForExit(d), c.code) << d.errors;
    EXPECT_EQ(d.screen.ends_with(kCarrierLost), !c.added) << d.screen;
    EXPECT_EQ(s.File("dlroll.!sc").find("Night Owl") != std::string::npos, c.added);
    EXPECT_EQ(d.errors, c.added ? ""
                                : "dialroll: node 1: the local keyboard came to its end "
                                  "(a local call)\n");
  }
}

// A caller who hangs up in the middle of an entry: the log names the node
// and why, and nothing is added.
TEST(SysopLog, HangUpInTheMiddleOfAnEntryIsNamed) {
  SampleHome s(2400);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, "Night Owl\r555-");
  ASSERT_TRUE(WaitForCaller(d, "555-"));
  HangUp(d);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors, "dialroll: node 1: the caller hung up (carrier lost)\n");
  EXPECT_EQ(s.File("dlroll.!sc"), "");
  ExpectLogLines(d.errors);
}

// dialroll-door32 given a home that is not there names the directory.
TEST(SysopLog, Door32NamesTheMissingHome) {
  BbsHome home = MakeBbsHome();
  std::string drop = home.dir + "/door32.sys";
  WriteFile(drop, "2\r\n-1\r\n38400\r\nBoard\r\n1\r\nReal Name\r\n\r\n10\r\n60\r\n1\r\n4\r\n");
  DoorLaunch launch;
  launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
  launch.args = {drop, "tcp:127.0.0.1:1"};
  launch.env["PCEXPRESS"] = home.dir + "/bsb";
  launch.env["DIALROLL_RUN_DIR"] = home.dir + "/run";
  launch.remoteLine = false;
  DoorProcess d = StartDoor(launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.errors, "dialroll-door32: the BBS home directory " + home.dir + "/bsb is missing\n");
  std::system(("rm -rf '" + home.dir + "'").c_str());
}

// A BBS that puts its caller on the door's standard input and output (a
// pseudo-terminal), for a node it wrote no door information for: the door
// runs as a local call, so the caller's bytes are its keys. They type the
// entry, but F5 and F6 run no program for them.
TEST(SysopLog, WithoutDoorInformationTheKeysRunNoSysopProgram) {
  SampleHome s(2400);
  unlink((s.home.dir + "/pcedoor.da1").c_str());
  std::string shell = s.home.dir + "/shell.sh", marker = s.home.dir + "/ran";
  WriteFile(shell, "#!/bin/sh\necho ran >> '" + marker + "'\n");
  chmod(shell.c_str(), 0755);
  WriteFile(s.home.dir + "/usered.exe", "#!/bin/sh\necho ran >> '" + marker + "'\n");
  chmod((s.home.dir + "/usered.exe").c_str(), 0755);
  PseudoTerminal line = OpenPseudoTerminal({.raw = true});
  int master = line.master, slave = line.slave;
  s.launch.remoteLine = false;
  s.launch.extraFds = {{slave, 0}, {slave, 1}};
  s.launch.env["DIALROLL_COM1"] = "fd:0";
  s.launch.env["SHELL"] = shell;
  s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
  DoorProcess d = StartDoor(s.launch);
  close(slave);
  const std::string keys = "\x1b[15~\x1b[17~Owl\r555\rHH\r";
  ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  close(master);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_FALSE(FileThere(marker));
  EXPECT_EQ(seen.find("Wait Please"), std::string::npos);
  EXPECT_NE(s.File("dlroll.!sc").find("| Owl "), std::string::npos);
  const std::string refused =
      " refused: without the door information the keyboard may be the caller's\n";
  EXPECT_EQ(d.errors, "dialroll: no door information " + s.home.dir +
                          "/pcedoor.da1 for node 1; the BBS writes it before each call, "
                          "or dialroll-door32 does\n"
                          "dialroll: F5" + refused + "dialroll: F6" + refused);
}

// Nobody sits at a socket: a caller who reached the door through a socket
// on its standard input and output, with no door information written for
// him (no BBS in between), gets no local call and no byte at all; the log
// says why, and nothing in the home changes.
TEST(SysopLog, WithoutDoorInformationASocketGetsNoLocalCall) {
  for (bool listsThere : {true, false}) {
    SCOPED_TRACE(listsThere ? "lists there" : "no lists yet");
    SampleHome s(2400);
    unlink((s.home.dir + "/pcedoor.da3").c_str());
    if (!listsThere) {
      unlink((s.home.dir + "/dlroll.!sc").c_str());
      unlink((s.home.dir + "/dlroll.!ns").c_str());
    }
    HomeSnapshot before = SnapshotOf(s.home);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    s.launch.remoteLine = false;
    s.launch.args = {"3"};
    s.launch.inheritFd = sv[0];
    s.launch.inheritAs = 0;
    s.launch.inheritedIsConsole = true;
    s.launch.env["DIALROLL_COM1"] = "fd:0";
    s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
    DoorProcess d = StartDoor(s.launch);
    close(sv[0]);
    const std::string keys = "Owl\r555\rHH\r";
    ASSERT_EQ(write(sv[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    std::string seen;
    char buf[4096];
    for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;)
      seen.append(buf, static_cast<size_t>(n));
    close(sv[1]);
    EXPECT_EQ(WaitForExit(d), 1) << d.errors;
    EXPECT_EQ(seen, "");
    EXPECT_TRUE(SnapshotOf(s.home) == before);
    EXPECT_EQ(d.errors, "dialroll: no door information " + s.home.dir +
                            "/pcedoor.da3 for node 3; the BBS writes it before each call, "
                            "or dialroll-door32 does\n"
                            "dialroll: node 3: no local call: the door's standard input or "
                            "output is a socket, where a network caller sits, not the sysop\n");
  }
}

// No BBS environment at all: the socket gets nothing either.
TEST(SysopLog, WithoutPcexpressASocketGetsNothing) {
  SampleHome s(2400);
  s.launch.env.erase("PCEXPRESS");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  s.launch.remoteLine = false;
  s.launch.inheritFd = sv[0];
  s.launch.inheritAs = 0;
  s.launch.inheritedIsConsole = true;
  s.launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
  DoorProcess d = StartDoor(s.launch);
  close(sv[0]);
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  close(sv[1]);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(d.errors,
            "dialroll: PCEXPRESS is not set or empty: it names the BBS home directory, "
            "e.g. PCEXPRESS=/srv/bbs\n");
}

// The door run in a mount namespace of its own in which /dev/log is the
// test's socket: /dev is a tmpfs there, with every entry of the real /dev
// bound back into it, so that nothing outside changes.
std::vector<std::string> ThroughPrivateDevLog(const std::string& socketPath) {
  const std::string script =
      "set -e\n"
      "old=$(mktemp -d /tmp/dri-dev-XXXXXX)\n"
      "mount --rbind /dev \"$old\"\n"
      "mount -t tmpfs -o mode=0755 dri-dev /dev\n"
      "for e in \"$old\"/*; do\n"
      "  n=\"/dev/${e##*/}\"\n"
      "  if [ -L \"$e\" ]; then cp -P \"$e\" \"$n\"\n"
      "  elif [ -d \"$e\" ]; then mkdir \"$n\"; mount --rbind \"$e\" \"$n\"\n"
      "  else : > \"$n\"; mount --bind \"$e\" \"$n\"; fi\n"
      "done\n"
      ": > /dev/log\n"
      "mount --bind '" + socketPath + "' /dev/log\n"
      "umount -l \"$old\"; rmdir \"$old\"\n"
      "exec \"$@\"\n";
  return {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script,
          "sh"};
}

// What came to the log socket: one message a datagram.
std::vector<std::string> Received(int socket) {
  std::vector<std::string> messages;
  char buf[8192];
  for (ssize_t n; (n = recv(socket, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
    messages.emplace_back(buf, static_cast<size_t>(n));
  return messages;
}

// Under WWIV's stdio chain the caller's pseudo-terminal is the door's
// standard error too: the diagnostics go to the system log (ident
// dialroll, facility user), never to the caller. Those said before the
// line was known are held for it; a line of the screen writer's is
// logged once, inside the diagnostic that holds it.
TEST(SysopLog, WithTheCallersLineAsStandardErrorTheLogIsTheSystemLog) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: the door runs in a mount namespace with /dev/log the test's";
  struct Case {
    const char* what;
    bool removeConfig;  // an error stop once the entry is typed
    std::vector<std::string> logged;  // in order, each inside one message
  } cases[] = {
      {"a hang-up signal",
       false,
       {"DIALROLL_IDLE_MINUTES=abc is not a number of minutes from 0 to 1440: no idle limit",
        "node 1: SIGTERM came: the call counts as lost"}},
      {"an error stop",
       true,
       {"DIALROLL_IDLE_MINUTES=abc is not a number of minutes from 0 to 1440: no idle limit",
        "/express.cf0: No such file or directory (Runtime error 002 at 0001:0110)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(2400);
    if (c.removeConfig) unlink((s.home.dir + "/express.cf0").c_str());
    std::string socketPath = s.home.dir + "/log";
    int log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    PseudoTerminal line = OpenPseudoTerminal();
    int master = line.master, slave = line.slave;
    s.launch.remoteLine = false;
    s.launch.extraFds = {{slave, 0}, {slave, 1}, {slave, 2}};
    s.launch.env["DIALROLL_COM1"] = "fd:0";
    s.launch.env["DIALROLL_IDLE_MINUTES"] = "abc";
    s.launch.runThrough = ThroughPrivateDevLog(socketPath);
    DoorProcess d = StartDoor(s.launch);
    Reaper reaper{d.pid};
    close(slave);
    d.callerFd = master;
    fcntl(master, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.caller << d.errors;
    if (c.removeConfig) SendFromCaller(d, "Night Owl\r555-0100\rHamburg\r");
    else kill(d.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(d), c.removeConfig ? 2 : 1);
    EXPECT_EQ(d.caller.find("dialroll"), std::string::npos) << d.caller;
    EXPECT_EQ(d.caller.find("Runtime error"), std::string::npos) << d.caller;
    EXPECT_EQ(d.errors, "");
    std::vector<std::string> messages = Received(log);
    close(log);
    ASSERT_EQ(messages.size(), c.logged.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      // <facility user, level notice>, the time, then the ident and pid.
      EXPECT_TRUE(messages[i].starts_with("<13>")) << messages[i];
      EXPECT_NE(messages[i].find(" dialroll["), std::string::npos) << messages[i];
      EXPECT_TRUE(messages[i].ends_with(c.logged[i])) << messages[i];
    }
  }
}

}  // namespace

