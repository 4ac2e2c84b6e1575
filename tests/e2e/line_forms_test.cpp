// The forms of the caller's line on the real door: lines it connects to
// (the test is the BBS that listens), UTF-8 callers, what is refused as a
// line, and a line that is also the door's standard input and output.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";

DoorLaunch& NoPtyLine(SampleHome& s, const std::string& line) {
  s.launch.remoteLine = false;
  s.launch.env["DIALROLL_COM1"] = line;
  return s.launch;
}

// Runs one entry over a connection the door made to `listener`.
void EntryOverBridge(Listener& listener, const std::string& line, bool telnet) {
  SampleHome s(38400);
  DoorProcess d = StartDoor(NoPtyLine(s, line));
  int call = AcceptWithin(listener);
  ASSERT_GE(call, 0) << line << ": " << d.errors;
  std::string seen;
  ASSERT_TRUE(ReadUntil(call, seen, kNamePrompt)) << line << ": " << seen;
  EXPECT_EQ(seen.starts_with(kTelnetOffer), telnet) << line;
  WriteAllTo(call, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << line << ": " << d.errors;
  ReadUntil(call, seen, "please wait.. ");
  EXPECT_NE(seen.find("Night Owl\r\r\n"), std::string::npos) << line;
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow) << line;
  close(call);
}

TEST(LineForms, TcpLinesReachTheBridgeByAddressOrName) {
  Listener v4 = ListenTcp();
  ASSERT_GE(v4.fd, 0);
  std::string port = std::to_string(v4.port);
  EntryOverBridge(v4, "tcp:127.0.0.1:" + port, false);
  EntryOverBridge(v4, "tcp:localhost:" + port, false);
  EntryOverBridge(v4, "telnet:tcp:127.0.0.1:" + port, true);
  CloseListener(v4);
  Listener v6 = ListenTcp(true);
  if (v6.fd < 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
  EntryOverBridge(v6, "utf8:telnet:tcp:[::1]:" + std::to_string(v6.port), true);
  CloseListener(v6);
}

TEST(LineForms, UnixLinesReachTheBridge) {
  BbsHome dir = MakeBbsHome();
  Listener bridge = ListenUnix(dir.dir + "/bridge.sock");
  ASSERT_GE(bridge.fd, 0);
  EntryOverBridge(bridge, "unix:" + bridge.path, false);
  EntryOverBridge(bridge, "telnet:unix:" + bridge.path, true);
  CloseListener(bridge);
  std::system(("rm -rf '" + dir.dir + "'").c_str());
}

// A line that could not be opened: named with the reason on standard
// error, no carrier, the door ends as on a lost carrier.
void ExpectNotOpened(DoorProcess& d, const std::string& line, const std::string& reason) {
  EXPECT_EQ(WaitForExit(d), 1) << line;
  EXPECT_NE(d.errors.find("dialroll: cannot open caller line DIALROLL_COM1=" + line + ": " +
                          reason),
            std::string::npos)
      << d.errors;
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost)) << line;
}

TEST(LineForms, RefusedConnectionIsALineThatCouldNotBeOpened) {
  std::string line = "tcp:127.0.0.1:" + std::to_string(RefusedPort());
  SampleHome s(2400);
  DoorProcess d = StartDoor(NoPtyLine(s, line));
  ExpectNotOpened(d, line, "Connection refused");
  BbsHome dir = MakeBbsHome();
  std::string unixLine = "unix:" + dir.dir + "/nobody.sock";
  SampleHome u(2400);
  DoorProcess du = StartDoor(NoPtyLine(u, unixLine));
  ExpectNotOpened(du, unixLine, "No such file or directory");
  std::system(("rm -rf '" + dir.dir + "'").c_str());
}

// A name that does not resolve: named with the resolver's reason, or, where
// the resolver can't be reached, given up within the limit.
TEST(LineForms, NameThatDoesNotResolveIsALineThatCouldNotBeOpened) {
  std::string line = "tcp:no-such-host.invalid:6000";
  SampleHome s(2400);
  auto start = std::chrono::steady_clock::now();
  DoorProcess d = StartDoor(NoPtyLine(s, line));
  ExpectNotOpened(d, line, "no-such-host.invalid: ");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 8.0);
}

// A bridge whose queue is full never takes the door's connection: the door
// gives up after five seconds.
TEST(LineForms, PeerThatNeverAcceptsIsGivenUpAfterFiveSeconds) {
  BbsHome dir = MakeBbsHome();
  Listener tcp = ListenTcp(false, 0);
  Listener local = ListenUnix(dir.dir + "/full.sock", 0);
  ASSERT_GE(tcp.fd, 0);
  ASSERT_GE(local.fd, 0);
  std::vector<int> waiting;  // fill both queues
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(ConnectTcp(tcp.port, true));
    waiting.push_back(ConnectUnix(local.path, true));
  }
  usleep(100000);
  for (const std::string& line :
       {"tcp:127.0.0.1:" + std::to_string(tcp.port), "unix:" + local.path}) {
    SampleHome s(2400);
    auto start = std::chrono::steady_clock::now();
    DoorProcess d = StartDoor(NoPtyLine(s, line));
    ExpectNotOpened(d, line, "no connection within 5 seconds");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 4.5) << line;
  }
  for (int fd : waiting) close(fd);
  CloseListener(tcp);
  CloseListener(local);
  std::system(("rm -rf '" + dir.dir + "'").c_str());
}

// True once the door has its handler for `sig` in place.
bool Catches(pid_t pid, int sig) {
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("SigCgt:\t");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  return (mask >> (sig - 1)) & 1;
}

// A hang-up signal (SIGTERM) while the door waits for its connection ends the wait
// at once: the line could not be opened, the door ends as on a lost carrier.
TEST(LineForms, HangupSignalEndsTheWaitForAConnection) {
  BbsHome dir = MakeBbsHome();
  Listener local = ListenUnix(dir.dir + "/full.sock", 0);
  ASSERT_GE(local.fd, 0);
  std::vector<int> waiting;  // fill its queue
  for (int i = 0; i < 3; ++i) waiting.push_back(ConnectUnix(local.path, true));
  std::string line = "unix:" + local.path;
  SampleHome s(2400);
  DoorProcess d = StartDoor(NoPtyLine(s, line));
  for (int tries = 0; tries < 500 && !Catches(d.pid, SIGTERM); ++tries) usleep(10 * 1000);
  ASSERT_TRUE(Catches(d.pid, SIGTERM));
  auto start = std::chrono::steady_clock::now();
  kill(d.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(d), 1) << d.errors;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 3.0) << "the door waited out the connection's limit";
  EXPECT_TRUE(d.screen.ends_with(kCarrierLost));
  for (int fd : waiting) close(fd);
  CloseListener(local);
  std::system(("rm -rf '" + dir.dir + "'").c_str());
}

// Nothing but a terminal (or, inherited, a terminal or a stream socket) is
// a line: anything else is refused before a byte is written to it.
TEST(LineForms, WhatIsNoTerminalOrSocketIsRefusedUntouched) {
  BbsHome dir = MakeBbsHome();
  const std::string file = dir.dir + "/passwd";
  const std::string contents = "root:x:0:0:root:/root:/bin/bash\n";
  WriteFile(file, contents);
  const std::string fifo = dir.dir + "/fifo";
  mkfifo(fifo.c_str(), 0600);
  struct Case {
    std::string line;
    std::string reason;
  } paths[] = {
      {file, "not a terminal"},
      {dir.dir, "not a terminal"},
      {fifo, "not a terminal"},
      {"/dev/null", "not a terminal"},
  };
  for (const Case& c : paths) {
    SampleHome s(2400);
    DoorProcess d = StartDoor(NoPtyLine(s, c.line));
    ExpectNotOpened(d, c.line, c.reason);
  }
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int datagram = socket(AF_UNIX, SOCK_DGRAM, 0);
  Listener listening = ListenTcp();
  struct Inherited {
    int fd;
    std::string reason;
  } inherited[] = {
      {open(file.c_str(), O_RDWR), "not a terminal or stream socket"},
      {pipeEnds[1], "not a terminal or stream socket"},
      {open("/dev/null", O_RDWR), "not a terminal or stream socket"},
      {datagram, "not a terminal or stream socket"},
      {listening.fd, "a socket with no caller connected"},
  };
  for (const Inherited& c : inherited) {
    SampleHome s(2400);
    s.launch.inheritFd = c.fd;
    s.launch.inheritAs = 6;
    DoorProcess d = StartDoor(NoPtyLine(s, "fd:6"));
    ExpectNotOpened(d, "fd:6", c.reason);
    close(c.fd);
  }
  close(pipeEnds[0]);
  EXPECT_EQ(ReadFile(file), contents);
  std::system(("rm -rf '" + dir.dir + "'").c_str());
}

// A value of no known form is named as such, with the forms a sysop may
// write, in one line of the log; nothing is looked for or opened.
TEST(LineForms, ValueOfNoKnownFormListsTheForms) {
  struct Case {
    std::string line;
    std::string reason;
  } cases[] = {
      {"telnet:fd0", "not a form of line"},
      {"com1", "not a form of line"},
      {"", "no line named"},
      {"telnet:", "no line named"},
      {"tcp:127.0.0.1", "a TCP line is tcp:HOST:PORT"},
      {"telnet:telnet-passive:fd:0", "a modifier is given twice, or with its opposite "
                                     "(telnet: and telnet-passive:, utf8: and auto:)"},
  };
  const std::string forms =
      "; the forms: a terminal device path, fd:N, tcp:HOST:PORT or unix:PATH, each after "
      "telnet: or telnet-passive: and utf8: or auto: if wanted\n";
  for (const Case& c : cases) {
    SampleHome s(2400);
    DoorProcess d = StartDoor(NoPtyLine(s, c.line));
    EXPECT_EQ(WaitForExit(d), 1) << c.line;
    EXPECT_EQ(d.errors, "dialroll: DIALROLL_COM1=" + c.line + " is no form of caller line (" +
                            c.reason + ")" + forms +
                            "dialroll: node 1: the caller hung up (carrier lost)\n")
        << c.line;
    EXPECT_TRUE(d.screen.ends_with(kCarrierLost)) << c.line;
  }
}

// socat's SYSTEM address and inetd give the program its connection as
// standard input and output; the line named fd:3 is that same socket. The
// door sees that and draws no local screen onto the caller's line.
TEST(LineForms, LineThatIsAlsoStandardInputAndOutputIsNotTheConsole) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  SampleHome s(38400);
  s.launch.inheritFd = sv[0];
  s.launch.inheritAs = 3;
  s.launch.inheritedIsConsole = true;
  DoorProcess d = StartDoor(NoPtyLine(s, "telnet:fd:3"));
  close(sv[0]);
  std::string seen;
  ASSERT_TRUE(ReadUntil(sv[1], seen, kNamePrompt));
  WriteAllTo(sv[1], "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  ReadUntil(sv[1], seen, "please wait.. ");
  close(sv[1]);
  // Every prompt once, every echo once, and none of the local screen's codes.
  EXPECT_EQ(seen.find(kNamePrompt), seen.rfind(kNamePrompt));
  EXPECT_EQ(seen.find("Night Owl\r\r\n"), seen.rfind("Night Owl\r\r\n"));
  EXPECT_EQ(seen.find("\x1b[1;0H"), std::string::npos);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

TEST(LineForms, Utf8CallerSeesAndTypesCharacters) {
  for (const std::string modifier : {"utf8:", "telnet:utf8:", "utf8:telnet:"}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    SampleHome s(38400);
    s.launch.inheritFd = sv[0];
    s.launch.inheritAs = 4;
    DoorProcess d = StartDoor(NoPtyLine(s, modifier + "fd:4"));
    close(sv[0]);
    std::string seen;
    // The greeting's "1.0ß" in UTF-8.
    ASSERT_TRUE(ReadUntil(sv[1], seen, kNamePrompt)) << modifier;
    EXPECT_NE(seen.find("1.0\xc3\x9f "), std::string::npos) << modifier;
    EXPECT_EQ(seen.find("\xe1"), std::string::npos) << modifier;
    // "Zürich" with its ü cut between two writes, and a euro sign, which
    // CP437 lacks.
    WriteAllTo(sv[1], "Z\xc3");
    usleep(50000);
    WriteAllTo(sv[1], "\xbcri\xe2\x82\xac" "ch\r1\r2\r");
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    ReadUntil(sv[1], seen, "please wait.. ");
    close(sv[1]);
    EXPECT_NE(seen.find("Z\xc3\xbcrich\r\r\n"), std::string::npos) << modifier;
    // Six characters, padded as six.
    EXPECT_EQ(s.File("dlroll.!sc"),
              "| Z\x81rich                     | 1                     | 2                      |\r\n")
        << modifier;
  }
}

TEST(LineForms, Utf8CallerSeesTheBoxesOfAScreen) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  SampleHome s(38400);
  WriteFile(s.home.dir + "/chatstar.asc", "\xfe Chat \xfe\r\n");
  s.launch.inheritFd = sv[0];
  s.launch.inheritAs = 4;
  DoorProcess d = StartDoor(NoPtyLine(s, "utf8:fd:4"));
  close(sv[0]);
  std::string seen;
  ASSERT_TRUE(ReadUntil(sv[1], seen, kNamePrompt));
  SendFromKeyboard(d, "\x1bOP");  // F1: the chat's start screen
  EXPECT_TRUE(ReadUntil(sv[1], seen, "\xe2\x96\xa0 Chat \xe2\x96\xa0\r\n")) << seen;
  close(sv[1]);
  EXPECT_EQ(WaitForExit(d), 1);
}

}  // namespace
