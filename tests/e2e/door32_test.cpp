// dialroll-door32 starts the door from a DOOR32.SYS drop file. Each Linux
// BBS host is played as it really starts a door: its drop file byte for
// byte, the caller where it puts him, the descriptors it leaks beside him
// and its environment. In each the caller adds an entry, receives the
// door's own bytes, and never reaches a sysop's key. Then the options, the
// nodes of a door that is its own port, and the starts that write nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "e2e/console_client.h"
#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kDoor32 = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";
// The rows of an entry whose group a UTF-8 terminal typed as "Zürich":
// CP437 in both lists.
const std::string kZurichPlainRow =
    "| Night Owl                  | +1-555-0100           | Z\x81rich" + std::string(17, ' ') +
    "|\r\n";
const std::string kZurichAnsiRow =
    "\x1b[1m\x1b[34m| \x1b[35mNight Owl                  \x1b[34m| \x1b[32m+1-555-0100"
    "           \x1b[34m| \x1b[35mZ\x81rich" + std::string(17, ' ') + "\x1b[34m|\r\n";
// F1, F5, F6, Up and Down as a caller's terminal sends them.
constexpr const char* kSysopKeys = "\x1bOP\x1b[11~\x1b[15~\x1b[17~\x1b[A\x1bOA\x1b[B\x1bOB";
constexpr const char* kBusy = "All nodes are busy, please call again later.\r\n";

// A drop file's lines, `end` after each.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The caller every host describes here: user 17, alias with a CP437
// letter, security 25, 40 minutes, ANSI, node 4; `comm`, `handle` and the
// speed as the host writes them.
std::string DropFile(int comm, int handle, const std::string& end = "\r\n",
                     const std::string& baud = "0") {
  return Lines({std::to_string(comm), std::to_string(handle), baud, "Night Owl BBS", "17",
                "Jane Doe", "Fr\x84nzi   ", "25", "40", "1", "4"},
               end);
}

CallerRecord Expected(uint32_t baud, int16_t minutes = 40) {
  return CallerRecord{"Fr\x84nzi", "", 25, 0, 0, 0, 0, 0, 1, baud, minutes, 1, 17};
}

// A home without door information, with sysop programs that leave a
// marker when they run; the drop file lies in it.
struct Door32Home : SampleHome {
  Door32Home() : SampleHome(0) {
    unlink((home.dir + "/pcedoor.da1").c_str());
    WriteFile(DropPath(), DropFile(0, 0));
    launch.program = kDoor32;
    launch.args = {DropPath()};
    launch.remoteLine = false;
    for (const char* program : {"shell.sh", "usered.exe"}) {
      std::string path = home.dir + "/" + program;
      WriteFile(path, "#!/bin/sh\ntouch '" + home.dir + "/ran-" + program + "'\n");
      chmod(path.c_str(), 0755);
    }
    launch.env["COMSPEC"] = home.dir + "/shell.sh";
  }
  std::string DropPath() const { return home.dir + "/door32.sys"; }
  std::string RunDir() const { return home.dir + "/run"; }
  bool SysopProgramRan() const {
    return FileThere(home.dir + "/ran-shell.sh") || FileThere(home.dir + "/ran-usered.exe");
  }
};

// The minutes left that the listing shows for node `suffix` (-1: none).
int MinutesLeft(const std::string& listing, const std::string& suffix) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() >= 5 && w[0] == suffix) return std::stoi(w[w.size() - 2]);
  }
  return -1;
}

// The node suffix that the listing shows for the door of process `pid`.
std::string NodeOf(const std::string& listing, pid_t pid) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string node, process;
    if (words >> node >> process && process == std::to_string(pid)) return node;
  }
  return "";
}

// --- The hosts ---------------------------------------------------------

enum class Caller { PtyOnStdio, SocketHandle, TcpPort };

struct Host {
  const char* name;
  std::string drop;                          // as the host writes it
  std::map<std::string, std::string> env;    // what the host adds
  Caller caller;
  int handleAs = -1;       // the socket's number in the door
  bool leaksSocket = false;  // a socket of the host's beside a caller on stdin
  bool stdinNull = false;  // standard input is /dev/null
  bool rawPty = false;
  bool hostDecodesTelnet = false;  // no telnet command may reach the caller
  bool viaEnvyScript = false;      // started as Envy does: the node number only
  bool relativeHome = false;       // --home as a path from the host's directory
  uint32_t baud = 38400;
};

std::vector<Host> Hosts() {
  std::vector<Host> hosts;
  {
    Host h{"Synchronet, I/O Standard", DropFile(0, -1, "\r\n", "115200"),
           {{"SBBSNODE", "/sbbs/node4/"}, {"SBBSNNUM", "4"}}, Caller::PtyOnStdio};
    h.hostDecodesTelnet = true;
    h.baud = 115200;
    hosts.push_back(h);
  }
  {
    Host h{"Synchronet, I/O Socket", DropFile(2, 5, "\r\n", "115200"),
           {{"SBBSNODE", "/sbbs/node4/"}, {"SBBSNNUM", "4"}}, Caller::SocketHandle};
    h.handleAs = 5;
    h.stdinNull = true;
    h.hostDecodesTelnet = true;
    h.baud = 115200;
    hosts.push_back(h);
  }
  for (const char* type : {"2", "0"}) {  // older and newer releases
    Host h{"ENiGMA, io: stdio",
           Lines({type, type == std::string("2") ? "-1" : "0", "0", "Night Owl BBS", "17",
                  "Jane Doe", "Fr\x84nzi", "25", "40", "1", "4"}),
           {},
           Caller::PtyOnStdio};
    h.hostDecodesTelnet = true;
    hosts.push_back(h);
  }
  {
    Host h{"ENiGMA, io: socket", DropFile(2, -1), {}, Caller::TcpPort};
    h.hostDecodesTelnet = true;
    hosts.push_back(h);
  }
  // WWIV's line 9 holds seconds: 2430 are the caller's 40 minutes.
  {
    Host h{"WWIV, chain none",
           Lines({"0", "7", "38400", "Night Owl BBS", "17", "Jane Doe", "Fr\x84nzi", "25",
                  "2430", "1", "4"}),
           {{"WWIV_INSTANCE", "4"}},
           Caller::SocketHandle};
    h.handleAs = 7;
    hosts.push_back(h);
  }
  {
    Host h{"WWIV, chain stdio",
           Lines({"0", "7", "38400", "Night Owl BBS", "17", "Jane Doe", "Fr\x84nzi", "25",
                  "2430", "1", "4"}),
           {{"WWIV_INSTANCE", "4"}},
           Caller::PtyOnStdio};
    h.handleAs = 7;
    h.leaksSocket = true;
    h.hostDecodesTelnet = true;
    hosts.push_back(h);
  }
  {
    Host h{"Envy", DropFile(0, 7, "\n", "38400"), {}, Caller::PtyOnStdio};
    h.handleAs = 7;
    h.leaksSocket = true;
    h.rawPty = true;
    h.hostDecodesTelnet = true;
    h.viaEnvyScript = true;
    hosts.push_back(h);
  }
  {
    Host h{"Maximus, door32",
           Lines({"2", "6", "38400", "Night Owl BBS", "17", "Jane Doe", "Fr\x84nzi", "25", "40",
                  "ANSI", "4"}),
           {},
           Caller::SocketHandle};
    h.handleAs = 6;
    h.relativeHome = true;
    hosts.push_back(h);
  }
  return hosts;
}

// Runs one host's door: the caller types the sysop's keys and then an
// entry; everything the host table promises is checked.
void RunHost(const Host& host) {
  SCOPED_TRACE(host.name);
  Door32Home s;
  std::vector<int> toClose;
  s.launch.env.insert(host.env.begin(), host.env.end());
  // The host's command line of docs/hosts.md: the home as an option, the
  // drive of the chat's end screen set by env (ENiGMA: its env: map).
  s.launch.env.erase("PCEXPRESS");
  s.launch.env["DIALROLL_RUN_DIR"] = s.RunDir();
  s.launch.program = "/usr/bin/env";
  // (The home as a path from the host's directory, for one.)
  s.launch.args = {"DIALROLL_DRIVE_C=" + s.home.dir + "/drive-c", kDoor32, "--home",
                   host.relativeHome ? ".." : s.home.dir, s.DropPath()};
  int callerFd = -1, leakedHostEnd = -1, leakedDoorEnd = -1;
  Listener port;
  PseudoTerminal pty;
  if (host.caller == Caller::PtyOnStdio) {
    pty = HostsTerminal(host.rawPty);
    s.launch.extraFds = {{pty.slave, 0}, {pty.slave, 1}};
    callerFd = pty.master;
    toClose = {pty.slave};
  }
  if (host.caller == Caller::SocketHandle || host.leaksSocket) {
    SocketPair sp = Sockets();
    s.launch.extraFds.push_back({sp.door, host.handleAs});
    toClose.push_back(sp.door);
    if (host.leaksSocket) {
      leakedHostEnd = sp.peer;
      leakedDoorEnd = fcntl(sp.door, F_DUPFD_CLOEXEC, 3);  // kept, to look into
    } else {
      callerFd = sp.peer;
    }
  }
  if (host.stdinNull) {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    s.launch.extraFds.push_back({null, 0});
    toClose.push_back(null);
  }
  if (host.caller == Caller::TcpPort) {
    // ENiGMA: a port of the host's for the door, given as LINE; standard
    // input a pseudo-terminal nobody reads.
    port = ListenTcp();
    pty = HostsTerminal(false);
    s.launch.extraFds = {{pty.slave, 0}, {pty.slave, 1}};
    toClose = {pty.slave};
    s.launch.args.push_back("tcp:127.0.0.1:" + std::to_string(port.port));
  }
  std::filesystem::create_directories(s.home.dir + "/host");
  s.launch.workDir = s.home.dir + "/host";
  if (host.viaEnvyScript) {
    // Envy: the program gets the node number alone, DOOR32.SYS lies in
    // tmp/<node>/ under its working directory.
    std::string envy = s.home.dir + "/envy";
    std::filesystem::create_directories(envy + "/tmp/4");
    WriteFile(envy + "/tmp/4/door32.sys", host.drop);
    // The example script, with this build and this home in it.
    std::string script = s.home.dir + "/dialroll-envy.sh";
    std::string text =
        ReadFile(std::string(DIALROLL_SOURCE_DIR) + "/examples/dialroll-envy.sh");
    using Swap = std::pair<std::string, std::string>;
    for (const Swap& swap : {Swap{"/usr/bin/dialroll-door32", kDoor32}, Swap{"/srv/bbs", s.home.dir}})
      for (size_t at; (at = text.find(swap.first)) != std::string::npos;)
        text.replace(at, swap.first.size(), swap.second);
    WriteFile(script, text);
    chmod(script.c_str(), 0755);
    s.launch.program = script;
    s.launch.args = {"4"};
    s.launch.workDir = envy;
  } else {
    WriteFile(s.DropPath(), host.drop);
  }
  if (leakedHostEnd >= 0) {
    // What the host's end holds for its own reading; the door never reads it.
    WriteAllTo(leakedHostEnd, std::string("\x1b[15~Leaked\r") + kSysopKeys);
  }
  DoorProcess d = StartDoor(s.launch);
  for (int fd : toClose) close(fd);
  if (host.caller == Caller::TcpPort) {
    callerFd = AcceptWithin(port);
    ASSERT_GE(callerFd, 0) << d.errors;
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(callerFd, seen, kNamePrompt)) << seen << d.errors;
  // The door's own bytes from the first: no local screen, and no telnet
  // offer (the host decoded telnet, or negotiated it already).
  EXPECT_EQ(seen, kGreeting);
  // Given --home, the door runs in its home, wherever the host started it.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(d.pid) + "/cwd"),
            std::filesystem::canonical(s.home.dir));
  WriteAllTo(callerFd, kSysopKeys);
  WriteAllTo(callerFd, "Night Owl\r");
  ASSERT_TRUE(ReadUntil(callerFd, seen, kNumberPrompt)) << seen;
  // The minutes unchanged by Up and Down, F1's chat not begun.
  EXPECT_EQ(MinutesLeft(ListNodes(s.RunDir()), "4"), 40);
  // The group typed on a UTF-8 terminal: stored and echoed as CP437.
  WriteAllTo(callerFd, "+1-555-0100\rZ\xc3\xbcrich\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  Collect(callerFd, seen, 200);
  EXPECT_EQ(s.File("dlroll.!sc"), kZurichPlainRow);
  EXPECT_EQ(s.File("dlroll.!ns"), kZurichAnsiRow);
  EXPECT_NE(seen.find("Z\x81rich"), std::string::npos);
  EXPECT_EQ(seen.find("\xc3\xbc"), std::string::npos);
  EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(host.baud)));
  EXPECT_FALSE(s.SysopProgramRan());
  EXPECT_EQ(seen.find("Sysop"), std::string::npos);
  if (host.hostDecodesTelnet) {
    EXPECT_EQ(seen.find('\xff'), std::string::npos);
  }
  if (leakedHostEnd >= 0) {
    // Nothing sent to the leaked socket, and what the host left there for
    // itself still there, unread.
    char buffer[256];
    EXPECT_LE(recv(leakedHostEnd, buffer, sizeof buffer, MSG_DONTWAIT), 0);
    ssize_t left = recv(leakedDoorEnd, buffer, sizeof buffer, MSG_DONTWAIT);
    EXPECT_EQ(std::string(buffer, left > 0 ? static_cast<size_t>(left) : 0),
              std::string("\x1b[15~Leaked\r") + kSysopKeys);
    close(leakedHostEnd);
    close(leakedDoorEnd);
  }
  close(callerFd);
  if (port.fd >= 0) CloseListener(port);
  if (pty.master >= 0 && pty.master != callerFd) close(pty.master);
}

TEST(Door32Hosts, EachHostOfTheTableServesItsCallerAndNoSysopKeys) {
  for (const Host& host : Hosts()) RunHost(host);
}

// A serial caller on the handle's terminal.
TEST(Door32, SerialCallOnTheHandlesTerminal) {
  Door32Home s;
  WriteFile(s.DropPath(), DropFile(1, 7, "\r\n", "2400"));
  s.launch.remoteLine = true;
  s.launch.lineVariable = false;
  s.launch.slaveAs = 7;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromCaller(d, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(2400)));
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

// LINE, or DIALROLL_COM1 already set (a service's Environment=), is the
// line; LINE wins over the variable.
TEST(Door32, LineArgumentOrTheVariableAlreadySet) {
  for (bool asArgument : {true, false}) {
    Listener bridge = ListenTcp();
    Door32Home s;
    WriteFile(s.DropPath(), DropFile(2, -1));
    std::string line = "telnet:tcp:127.0.0.1:" + std::to_string(bridge.port);
    if (asArgument) {
      s.launch.args.push_back(line);
      s.launch.env["DIALROLL_COM1"] = "fd:9";
    } else {
      s.launch.env["DIALROLL_COM1"] = line;
    }
    DoorProcess d = StartDoor(s.launch);
    int call = AcceptWithin(bridge);
    ASSERT_GE(call, 0) << d.errors;
    std::string seen;
    ASSERT_TRUE(ReadUntil(call, seen, kNamePrompt));
    EXPECT_TRUE(seen.starts_with(kTelnetOffer));
    WriteAllTo(call, "Night Owl\r+1-555-0100\rHamburg\r");
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    close(call);
    CloseListener(bridge);
    EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
  }
}

// An old record the door could not open for writing (0444) gives way to
// one it can; its other bits are kept.
TEST(Door32, NewRecordIsAlwaysOneTheDoorCanOpen) {
  Door32Home s;
  std::string record = s.home.dir + "/pcedoor.da4";
  WriteFile(record, DoorInfoBytes(CallerRecord{}));
  chmod(record.c_str(), 0444);
  SocketPair sp = Sockets();
  s.launch.inheritFd = sp.door;
  s.launch.inheritAs = 0;
  WriteFile(s.DropPath(), DropFile(2, -1));
  DoorProcess d = StartDoor(s.launch);
  close(sp.door);
  std::string seen;
  ASSERT_TRUE(ReadUntil(sp.peer, seen, kNamePrompt)) << d.errors;
  WriteAllTo(sp.peer, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  close(sp.peer);
  struct stat st;
  ASSERT_EQ(stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(38400)));
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

// --- --explain ---------------------------------------------------------

TEST(Door32, ExplainPrintsTheRecordAndTheLineAndWritesNothing) {
  Door32Home s;
  SocketPair sp = Sockets();
  WriteFile(s.DropPath(), Lines({"0", "7", "38400", "B", "17", "Jane", "Fr\x84nzi\x1b]0;x\a",
                                 "25", "2430", "ansi", "4"}));
  s.launch.args = {"--explain", s.DropPath()};
  s.launch.env["WWIV_INSTANCE"] = "4";
  s.launch.env["DIALROLL_COM1"] = "";  // empty: as if not set
  s.launch.extraFds = {{sp.door, 7}};
  DoorProcess d = StartDoor(s.launch);
  close(sp.door);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  close(sp.peer);
  EXPECT_EQ(d.errors, "");
  for (const char* part : {"comm type:      0 (local)", "comm handle:    7",
                           "name:         Fränzi?]0;x?",
                           "minutes left: 40 (WWIV: line 9 is 2430 seconds)",
                           "ANSI:         yes", "user record:  17", "1, 38400 baud",
                           "node:           4", "line:           DIALROLL_COM1=telnet-passive:fd:7",
                           "rule:           3. WWIV (WWIV_INSTANCE set)",
                           "pcedoor.da4"})
    EXPECT_NE(d.screen.find(part), std::string::npos) << part << "\n" << d.screen;
  EXPECT_FALSE(FileThere(s.home.dir + "/pcedoor.da4"));
  EXPECT_EQ(s.File("dlroll.!sc"), "");

  // A malformed drop file: 1, one line on standard error.
  WriteFile(s.DropPath(), DropFile(3, 0));
  s.launch.extraFds.clear();
  DoorProcess bad = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(bad), 1);
  EXPECT_NE(bad.errors.find("door32.sys line 1: the comm type"), std::string::npos) << bad.errors;
  EXPECT_EQ(bad.screen, "");
}

// --- The command line ----------------------------------------------------

TEST(Door32, UsageErrorsExitTwoWithTheUsage) {
  Door32Home s;
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"a", "b", "c"},
      {"--nodes", "3-2", "door32.sys"},
      {"--nodes", "0-2", "door32.sys"},
      {"--nodes", "1-65536", "door32.sys"},
      {"--nodes", "x", "door32.sys"},
      {"--frobnicate", "door32.sys"},
      {"--home"},
      {"--explain"},
  };
  for (const auto& args : wrong) {
    s.launch.args = args;
    DoorProcess d = StartDoor(s.launch);
    EXPECT_EQ(WaitForExit(d), 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(d.errors.find("Usage: dialroll-door32 [--home DIR]"), std::string::npos)
        << d.errors;
    EXPECT_EQ(d.screen, "");
  }
  // The widest and the narrowest ranges, options in any order.
  for (const char* range : {"1-65535", "65535-65535"}) {
    s.launch.args = {"--nodes", range, "--explain", s.DropPath(), "fd:0"};
    DoorProcess d = StartDoor(s.launch);
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    EXPECT_NE(d.screen.find(range == std::string("1-65535") ? "node:           1 "
                                                             : "node:           65535 "),
              std::string::npos)
        << d.screen;
  }
  for (const char* option : {"--help", "--version"}) {
    s.launch.args = {option};
    DoorProcess d = StartDoor(s.launch);
    EXPECT_EQ(WaitForExit(d), 0);
    EXPECT_EQ(d.errors, "");
    EXPECT_NE(d.screen.find(option == std::string("--help") ? "Usage: dialroll-door32"
                                                            : "dialroll-door32 1."),
              std::string::npos)
        << d.screen;
  }
}

// --- Nodes of a door that is its own port ---------------------------------

struct NodeCaller {
  SocketPair line;
  DoorProcess door;
  std::string seen;
};

// A caller of the standalone port: the connection is standard input and
// output, the line set in the service's environment.
NodeCaller CallNodes(Door32Home& s, const std::string& range) {
  NodeCaller c;
  c.line = Sockets();
  DoorLaunch launch = s.launch;
  launch.args = {"--nodes", range, s.DropPath()};
  launch.env["DIALROLL_COM1"] = "fd:0";
  launch.inheritFd = c.line.door;
  launch.inheritAs = 0;
  c.door = StartDoor(launch);
  close(c.line.door);
  return c;
}

void Standalone(Door32Home& s) {
  WriteFile(s.DropPath(), ReadFile(std::string(DIALROLL_SOURCE_DIR) +
                                   "/examples/door32-standalone.sys"));
}

TEST(Door32Nodes, CallersAtOnceAreTheLowestFreeNodesEachWithItsConsole) {
  for (int callers : {2, 3}) {
    Door32Home s;
    Standalone(s);
    std::vector<NodeCaller> on;
    for (int i = 0; i < callers; ++i) {
      on.push_back(CallNodes(s, "1-3"));
      ASSERT_TRUE(ReadUntil(on.back().line.peer, on.back().seen, kNamePrompt))
          << on.back().door.errors;
    }
    std::string listing = ListNodes(s.RunDir());
    for (int i = 0; i < callers; ++i)
      EXPECT_EQ(NodeOf(listing, on[i].door.pid), std::to_string(i + 1)) << listing;
    for (int i = 0; i < callers; ++i) {
      WriteAllTo(on[i].line.peer, "Night Owl\r+1-555-0100\rHamburg\r");
      EXPECT_EQ(WaitForExit(on[i].door), 0) << on[i].door.errors;
      close(on[i].line.peer);
      EXPECT_TRUE(FileThere(s.home.dir + "/pcedoor.da" + std::to_string(i + 1)));
    }
    EXPECT_FALSE(FileThere(s.home.dir + "/pcedoor.da" + std::to_string(callers + 1)));
    EXPECT_EQ(s.File("dlroll.!sc"), [&] {
      std::string rows;
      for (int i = 0; i < callers; ++i) rows += kPlainRow;
      return rows;
    }());
  }
}

std::set<std::string> HomeFiles(const Door32Home& s) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(s.home.dir))
    if (e.is_regular_file())
      files.insert(e.path().filename().string() + ":" + ReadFile(e.path().string()));
  return files;
}

TEST(Door32Nodes, AllBusyTellsTheCallerAndAKilledDoorFreesItsNode) {
  Door32Home s;
  Standalone(s);
  std::vector<NodeCaller> on;
  for (int i = 0; i < 2; ++i) {
    on.push_back(CallNodes(s, "1-2"));
    ASSERT_TRUE(ReadUntil(on.back().line.peer, on.back().seen, kNamePrompt));
  }
  std::set<std::string> before = HomeFiles(s);
  NodeCaller busy = CallNodes(s, "1-2");
  EXPECT_EQ(WaitForExit(busy.door), 1);
  Collect(busy.line.peer, busy.seen, 500);
  EXPECT_EQ(busy.seen, kBusy);
  EXPECT_NE(busy.door.errors.find("all nodes 1-2 are busy"), std::string::npos)
      << busy.door.errors;
  EXPECT_EQ(HomeFiles(s), before);
  close(busy.line.peer);

  // On a line the door connects to, the busy line goes there.
  Listener bridge = ListenTcp();
  DoorLaunch bridged = s.launch;
  bridged.args = {"--nodes", "1-2", s.DropPath(), "tcp:127.0.0.1:" + std::to_string(bridge.port)};
  DoorProcess refused = StartDoor(bridged);
  int call = AcceptWithin(bridge);
  ASSERT_GE(call, 0) << refused.errors;
  std::string heard;
  Collect(call, heard, 2000);
  EXPECT_EQ(heard, kBusy);
  EXPECT_EQ(WaitForExit(refused), 1);
  close(call);
  CloseListener(bridge);

  // --explain says so, and exits 0.
  DoorLaunch explain = s.launch;
  explain.args = {"--explain", "--nodes", "1-2", s.DropPath(), "fd:0"};
  DoorProcess told = StartDoor(explain);
  EXPECT_EQ(WaitForExit(told), 0) << told.errors;
  EXPECT_NE(told.screen.find("none free in 1-2"), std::string::npos) << told.screen;
  explain.args = {"--explain", "--nodes", "1-3", s.DropPath(), "fd:0"};
  told = StartDoor(explain);
  EXPECT_EQ(WaitForExit(told), 0) << told.errors;
  EXPECT_NE(told.screen.find("node:           3 (the lowest free now"), std::string::npos)
      << told.screen;
  EXPECT_EQ(HomeFiles(s), before);

  // SIGKILL to node 1's door: the next caller is node 1.
  kill(on[0].door.pid, SIGKILL);
  EXPECT_EQ(WaitForExit(on[0].door), 128 + SIGKILL);
  close(on[0].line.peer);
  NodeCaller next = CallNodes(s, "1-2");
  ASSERT_TRUE(ReadUntil(next.line.peer, next.seen, kNamePrompt)) << next.door.errors;
  EXPECT_EQ(NodeOf(ListNodes(s.RunDir()), next.door.pid), "1");
  for (NodeCaller* c : {&on[1], &next}) {
    WriteAllTo(c->line.peer, "Night Owl\r+1-555-0100\rHamburg\r");
    EXPECT_EQ(WaitForExit(c->door), 0) << c->door.errors;
    close(c->line.peer);
  }
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + kPlainRow);
}

// The nodes' lock files follow the lists' lock: nothing for others (0600,
// 0660 for lists a group shares), and one that others may use is refused.
TEST(Door32Nodes, LockFilesGiveOthersNothing) {
  for (mode_t listMode : {0644, 0664}) {
    Door32Home s;
    Standalone(s);
    WriteFile(s.home.dir + "/dlroll.!sc", "");
    chmod((s.home.dir + "/dlroll.!sc").c_str(), listMode);
    NodeCaller c = CallNodes(s, "1-1");
    ASSERT_TRUE(ReadUntil(c.line.peer, c.seen, kNamePrompt)) << c.door.errors;
    struct stat st;
    ASSERT_EQ(stat((s.home.dir + "/pcedoor.lk1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, listMode == 0664 ? 0660u : 0600u);
    WriteAllTo(c.line.peer, "Night Owl\r+1-555-0100\rHamburg\r");
    EXPECT_EQ(WaitForExit(c.door), 0) << c.door.errors;
    close(c.line.peer);
  }
  // A lock file refused: the log says by which rule, and whose it is.
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const struct {
    const char* what;
    void (*plant)(const std::string& lock);
    std::string logged;  // after the lock file's path and ": "
  } cases[] = {
      {"open to others",
       [](const std::string& lock) {
         WriteFile(lock, "");
         chmod(lock.c_str(), 0666);
       },
       "open to others (mode 0666); a lock file of the nodes' is 0600 (0660 for lists "
       "shared by a group)"},
      {"a link", [](const std::string& lock) { symlink("/tmp/dri-elsewhere", lock.c_str()); },
       "a symbolic link, never followed here"},
      {"another user's",
       [](const std::string& lock) {
         WriteFile(lock, "");
         chmod(lock.c_str(), 0600);
         passwd* other = getpwnam("nobody");
         if (other == nullptr || chown(lock.c_str(), other->pw_uid, other->pw_gid) != 0)
           std::abort();
       },
       "it belongs to nobody, not to the door's user " + std::string(getpwuid(geteuid())->pw_name) +
           ", root or the lists' owner " + std::string(getpwuid(geteuid())->pw_name)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() != 0 && std::string(c.what) == "another user's") continue;
    Door32Home s;
    Standalone(s);
    WriteFile(s.home.dir + "/dlroll.!sc", "");
    std::string lock = s.home.dir + "/pcedoor.lk1";
    c.plant(lock);
    NodeCaller n = CallNodes(s, "1-2");
    EXPECT_EQ(WaitForExit(n.door), 1);
    close(n.line.peer);
    EXPECT_EQ(n.door.errors, "dialroll-door32: " + lock + ": " + c.logged + "\n");
    EXPECT_FALSE(FileThere(s.home.dir + "/pcedoor.da1"));
  }
  // A named pipe as a lock file holds --explain's look up no more than a
  // moment, with nobody at its other end, and is refused.
  Door32Home s;
  Standalone(s);
  ASSERT_EQ(mkfifo((s.home.dir + "/pcedoor.lk1").c_str(), 0600), 0);
  DoorLaunch explain = s.launch;
  explain.args = {"--explain", "--nodes", "1-2", s.DropPath(), "fd:0"};
  DoorProcess told = StartDoor(explain);
  EXPECT_EQ(WaitForExit(told, 5000), 1) << "still waiting on the pipe";
  EXPECT_NE(told.errors.find("pcedoor.lk1: not a lock file of the nodes' (no regular file)"),
            std::string::npos)
      << told.errors;
}

// A home that is not there is named as the door names it, with --nodes
// too, where the nodes' lock files are looked for first.
TEST(Door32Nodes, MissingHomeIsNamed) {
  Door32Home s;
  Standalone(s);
  s.launch.env["PCEXPRESS"] = s.home.dir + "/bsb";
  NodeCaller n = CallNodes(s, "1-2");
  EXPECT_EQ(WaitForExit(n.door), 1);
  close(n.line.peer);
  EXPECT_EQ(n.door.errors,
            "dialroll-door32: the BBS home directory " + s.home.dir + "/bsb is missing\n");
}

// A program the door started (the sysop's F5 shell) that leaves something
// running never holds the node once the door is gone.
TEST(Door32Nodes, AProgramTheDoorStartedHoldsNoNode) {
  Door32Home s;
  Standalone(s);
  std::string pidFile = s.home.dir + "/left-running.pid";
  WriteFile(s.home.dir + "/shell.sh",
            "#!/bin/sh\nsetsid sleep 30 </dev/null >/dev/null 2>&1 &\necho $! > '" +
                pidFile + "'\nsleep 0.3\n");
  NodeCaller first = CallNodes(s, "1-1");
  ASSERT_TRUE(ReadUntil(first.line.peer, first.seen, kNamePrompt)) << first.door.errors;
  ConsoleRun run;
  run.args = {"1"};
  run.runDir = s.RunDir();
  run.onTerminal = false;
  ConsoleClient console = StartConsole(run);
  TypeOnConsole(console, "\x1b[15~");
  for (int waited = 0; waited < 5000 && ReadFile(pidFile).empty(); waited += 20)
    usleep(20 * 1000);
  std::string leftRunning = ReadFile(pidFile);
  ASSERT_FALSE(leftRunning.empty());
  // Once it runs as sleep, it is in a session of its own.
  std::string comm = "/proc/" + std::to_string(std::stoi(leftRunning)) + "/comm";
  for (int waited = 0; waited < 5000 && ReadFile(comm) != "sleep\n"; waited += 20)
    usleep(20 * 1000);
  kill(first.door.pid, SIGKILL);
  EXPECT_EQ(WaitForExit(first.door), 128 + SIGKILL);
  close(first.line.peer);
  CloseConsoleKeys(console);
  WaitForConsoleExit(console);

  struct Ender {
    pid_t pid;
    ~Ender() { kill(pid, SIGKILL); }
  } sleeper{std::stoi(leftRunning)};
  EXPECT_EQ(kill(sleeper.pid, 0), 0);  // still running, the lock file open
  NodeCaller next = CallNodes(s, "1-1");
  ASSERT_TRUE(ReadUntil(next.line.peer, next.seen, kNamePrompt))
      << next.seen << next.door.errors;
  WriteAllTo(next.line.peer, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(next.door), 0) << next.door.errors;
  close(next.line.peer);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

// --- Starts that write nothing ---------------------------------------------

// Each malformed start: one line on standard error naming the file and the
// line, exit code 1, and the old door information left as it was.
TEST(Door32, MalformedStartWritesNothing) {
  struct Case {
    std::string drop;  // empty: no drop file at all
    std::string line;  // a LINE argument, when not empty
    bool noHome;       // PCEXPRESS unset
    std::string error;
    long fileSizeLimit = -1;
    int handleFile = -1;  // a regular file open as this descriptor
    const char* lineVariable = nullptr;  // DIALROLL_COM1, when set
  } cases[] = {
      {"", "", false, "door32.sys: No such file or directory"},
      {"2\r\n5\r\n", "", false, "door32.sys: has 2 lines, 11 are needed"},
      {DropFile(3, 0), "", false, "door32.sys line 1: the comm type is not 0"},
      {DropFile(2, 5).replace(0, 5, "2\r\nx5"), "", false,
       "door32.sys line 2: the comm handle is not a number"},
      {DropFile(2, 5).replace(DropFile(2, 5).size() - 3, 1, "0"), "", false,
       "door32.sys line 11: the node number is not 1 to 65535"},
      {Lines({"2", "5", "0", "B", "1", "A", "", "1", "1", "1", "1099511627776"}), "", false,
       "door32.sys line 11: the node number is not 1 to 65535"},
      // No usable line: the handle is not open, standard input is a pipe;
      // a comm type 0 file is no local call.
      {DropFile(2, 9), "", false, "door32.sys line 2: comm handle 9 is not an open terminal"},
      {DropFile(1, -1), "", false, "door32.sys line 2: comm handle -1 is not an open"},
      {DropFile(0, 0), "", false, "door32.sys line 2: comm handle 0 is not an open"},
      // An open handle that is a regular file where the rule would take it.
      {DropFile(2, 6), "", false,
       "door32.sys line 2: comm handle 6 is open but neither a terminal nor a connected socket",
       -1, 6},
      // A line of no known form lists the forms, as the door does.
      {DropFile(2, 5), "tcp:nowhere", false,
       "line tcp:nowhere: a TCP line is tcp:HOST:PORT; the forms: a terminal device path, "
       "fd:N, tcp:HOST:PORT or unix:PATH"},
      {DropFile(2, 5), "", false,
       "DIALROLL_COM1=telnet:fd0: not a form of line; the forms: a terminal device path",
       -1, -1, "telnet:fd0"},
      {DropFile(2, 5), "", true, "PCEXPRESS is not set"},
  };
  for (const Case& c : cases) {
    Door32Home s;
    const std::string old = DoorInfoBytes(CallerRecord{});
    WriteFile(s.home.dir + "/pcedoor.da4", old);
    if (c.drop.empty()) unlink(s.DropPath().c_str());
    else WriteFile(s.DropPath(), c.drop);
    if (!c.line.empty()) s.launch.args.push_back(c.line);
    if (c.noHome) s.launch.env.erase("PCEXPRESS");
    if (c.lineVariable != nullptr) s.launch.env["DIALROLL_COM1"] = c.lineVariable;
    s.launch.fileSizeLimit = c.fileSizeLimit;
    int file = -1;
    if (c.handleFile >= 0) {
      file = open(s.DropPath().c_str(), O_RDONLY | O_CLOEXEC);
      s.launch.extraFds = {{file, c.handleFile}};
    }
    DoorProcess d = StartDoor(s.launch);
    if (file >= 0) close(file);
    EXPECT_EQ(WaitForExit(d), 1) << c.error;
    EXPECT_TRUE(d.errors.starts_with("dialroll-door32: ")) << d.errors;
    EXPECT_NE(d.errors.find(c.error), std::string::npos) << d.errors;
    EXPECT_EQ(d.errors.find('\n'), d.errors.size() - 1) << d.errors;
    EXPECT_EQ(s.File("pcedoor.da4"), old) << c.error;
    EXPECT_EQ(d.screen, "");
    int doorFiles = 0;  // no unfinished record beside the old one
    for (const auto& e : std::filesystem::directory_iterator(s.home.dir))
      doorFiles += e.path().filename().string().starts_with("pcedoor");
    EXPECT_EQ(doorFiles, 1);
  }
}

// The record that does not fit under a file size limit is removed.
TEST(Door32, RecordCutShortByAFileSizeLimitIsRemoved) {
  Door32Home s;
  SocketPair sp = Sockets();
  s.launch.inheritFd = sp.door;
  s.launch.inheritAs = 0;
  WriteFile(s.DropPath(), DropFile(2, -1));
  s.launch.fileSizeLimit = 100;
  DoorProcess d = StartDoor(s.launch);
  close(sp.door);
  EXPECT_EQ(WaitForExit(d), 1);
  close(sp.peer);
  EXPECT_NE(d.errors.find("pcedoor.da4: File too large"), std::string::npos) << d.errors;
  for (const auto& e : std::filesystem::directory_iterator(s.home.dir))
    EXPECT_FALSE(e.path().filename().string().starts_with("pcedoor")) << e.path();
}

// A drop file is read only when it is a regular file, without waiting, and
// only up to 64 KiB.
TEST(Door32, DropFileThatIsNoRegularFileOrTooLong) {
  Door32Home s;
  std::string fifo = s.home.dir + "/fifo.sys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string longFile = s.home.dir + "/long.sys";
  WriteFile(longFile, DropFile(2, -1) + std::string(100 * 1024, ' '));
  std::string justFits = s.home.dir + "/fits.sys";
  std::string fits = DropFile(2, -1);
  WriteFile(justFits, fits + std::string(64 * 1024 - fits.size(), '\n'));
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/dev/zero", "/dev/zero: is not a regular file"},
      {fifo, "fifo.sys: is not a regular file"},
      {s.home.dir, ": is not a regular file"},
      {longFile, "long.sys: is longer than 64 KiB"},
  };
  for (const Case& c : cases) {
    s.launch.args = {c.path};
    DoorProcess d = StartDoor(s.launch);
    EXPECT_EQ(WaitForExit(d, 3000), 1) << c.path;
    EXPECT_NE(d.errors.find(c.error), std::string::npos) << d.errors;
    EXPECT_FALSE(FileThere(s.home.dir + "/pcedoor.da4"));
  }
  // 64 KiB exactly is still a drop file.
  s.launch.args = {"--explain", justFits};
  SocketPair sp = Sockets();
  s.launch.inheritFd = sp.door;
  s.launch.inheritAs = 0;
  DoorProcess d = StartDoor(s.launch);
  close(sp.door);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  close(sp.peer);
}

}  // namespace
