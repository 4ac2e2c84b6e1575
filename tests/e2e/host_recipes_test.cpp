// The recipes for Synchronet and WWIV as docs/hosts.md and the examples
// give them: each command line within what its host keeps (Synchronet cuts
// a door's command line at 100 characters without a word, WWIV's chain
// editor takes 79), and each run as its host starts a door: Synchronet's
// line with %S and %f filled in and the settings in sbbs's environment;
// WWIV's wrapper script in its three chain modes, its drop file with
// seconds on line 9, the diagnostics of the stdio chain in a file and
// never on the caller's pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kSource = DIALROLL_SOURCE_DIR;
const std::string kDoor32 = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

struct Limited {
  std::string host;
  size_t limit;
  std::string line;
};

// The command lines docs/hosts.md marks with their host's limit: each line
// of the code block after `<!-- command line of HOST: at most N characters -->`.
std::vector<Limited> MarkedCommandLines() {
  std::vector<Limited> found;
  std::vector<std::string> doc = SplitLines(ReadFile(kSource + "/docs/hosts.md"));
  const std::string mark = "<!-- command line of ";
  for (size_t i = 0; i < doc.size(); ++i) {
    if (!doc[i].starts_with(mark)) continue;
    std::string rest = doc[i].substr(mark.size());
    size_t colon = rest.find(": at most ");
    std::string host = rest.substr(0, colon);
    size_t limit = std::stoul(rest.substr(colon + 10));
    EXPECT_TRUE(i + 1 < doc.size() && doc[i + 1].starts_with("```")) << doc[i];
    for (size_t j = i + 2; j < doc.size() && !doc[j].starts_with("```"); ++j)
      found.push_back({host, limit, doc[j]});
  }
  return found;
}

// The command lines of examples/door32-command.txt under the comment that
// starts with `# HOST`, up to the next empty line.
std::vector<std::string> ExampleCommandLines(const std::string& host) {
  std::vector<std::string> found;
  bool in = false;
  for (const std::string& line : SplitLines(ReadFile(kSource + "/examples/door32-command.txt"))) {
    if (line.starts_with("# " + host)) in = true;
    if (line.empty()) in = false;
    if (in && !line.starts_with("#")) found.push_back(line);
  }
  return found;
}

std::vector<std::string> DocLines(const std::string& host) {
  std::vector<std::string> lines;
  for (const Limited& l : MarkedCommandLines())
    if (l.host == host) lines.push_back(l.line);
  return lines;
}

TEST(HostRecipes, EachCommandLineFitsWhatItsHostKeeps) {
  std::vector<Limited> lines = MarkedCommandLines();
  size_t synchronet = 0, wwiv = 0;
  for (const Limited& l : lines) {
    SCOPED_TRACE(l.host + ": " + l.line);
    EXPECT_LE(l.line.size(), l.limit);
    synchronet += l.host == "Synchronet" && l.limit == 100;
    wwiv += l.host == "WWIV" && l.limit == 79;
  }
  EXPECT_EQ(synchronet, 1u);
  EXPECT_EQ(wwiv, 2u);
  // The examples say the same as the document.
  EXPECT_EQ(ExampleCommandLines("Synchronet"), DocLines("Synchronet"));
  EXPECT_EQ(ExampleCommandLines("WWIV"), DocLines("WWIV"));
}

// A home with no door information; the host writes the drop file.
struct HostHome : SampleHome {
  HostHome() : SampleHome(0) {
    unlink((home.dir + "/pcedoor.da1").c_str());
    launch.env.erase("PCEXPRESS");
    launch.env["DIALROLL_RUN_DIR"] = home.dir + "/run";
    launch.remoteLine = false;
    mkdir((home.dir + "/host").c_str(), 0755);
    launch.workDir = home.dir + "/host";
  }
  std::string Drop() const { return home.dir + "/door32.sys"; }
  // The command line as the host runs it: split at blanks, no shell.
  void Command(const std::string& line) {
    std::vector<std::string> words = Words(line);
    launch.program = words[0];
    launch.args.assign(words.begin() + 1, words.end());
  }
};

// The caller on `fd` adds an entry; the door ends with 0.
void AddEntry(DoorProcess& d, int fd, const HostHome& s) {
  std::string seen;
  ASSERT_TRUE(ReadUntil(fd, seen, kNamePrompt)) << seen << d.errors;
  EXPECT_EQ(seen, kGreeting);
  WriteAllTo(fd, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

std::string SynchronetDrop(int comm, int handle) {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) +
         "\r\n115200\r\nNight Owl BBS\r\n17\r\nJane Doe\r\nNight Owl\r\n25\r\n40\r\n1\r\n4\r\n";
}

// Synchronet runs the line with %S the entry's Start-up Directory (the
// home) and %f the drop file; the drive of the chat's end screen comes
// from sbbs's own environment, passed on to the door.
TEST(HostRecipes, SynchronetsLineInBothIoMethods) {
  ASSERT_EQ(DocLines("Synchronet").size(), 1u);
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "I/O Socket" : "I/O Standard");
    HostHome s;
    std::string line = DocLines("Synchronet")[0];
    line = Replaced(Replaced(Replaced(line, "/usr/bin/dialroll-door32", kDoor32), "%S",
                             s.home.dir),
                    "%f", s.Drop());
    s.Command(line);
    s.launch.env["SBBSNODE"] = "/sbbs/node4/";
    s.launch.env["SBBSNNUM"] = "4";
    s.launch.env["DIALROLL_DRIVE_C"] = s.home.dir + "/drive-c";
    WriteFile(s.Drop(), SynchronetDrop(socket ? 2 : 0, socket ? 5 : -1));
    PseudoTerminal pty;
    SocketPair pair;
    int caller;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (socket) {
      pair = Sockets();
      s.launch.extraFds = {{pair.door, 5}, {null, 0}};
      caller = pair.peer;
    } else {
      pty = HostsTerminal();
      s.launch.extraFds = {{pty.slave, 0}, {pty.slave, 1}};
      caller = pty.master;
    }
    DoorProcess d = StartDoor(s.launch);
    close(null);
    close(socket ? pair.door : pty.slave);
    AddEntry(d, caller, s);
    EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(CallerRecord{"Night Owl", "", 25, 0, 0, 0, 0,
                                                                0, 1, 115200, 40, 1, 17}));
    close(caller);
  }
}

// WWIV's wrapper script with this build and this home in it.
std::string WwivScript(const HostHome& s) {
  std::string text = ReadFile(kSource + "/examples/dialroll-wwiv.sh");
  text = Replaced(Replaced(text, "/usr/bin/dialroll-door32", kDoor32), "/srv/bbs", s.home.dir);
  std::string path = s.home.dir + "/dialroll-wwiv.sh";
  WriteFile(path, text);
  chmod(path.c_str(), 0755);
  return path;
}

// WWIV's drop file: comm type 0 and its socket's handle 7 in every mode,
// the seconds left on line 9 (2430: the caller's 40 minutes).
const std::string kWwivDrop =
    "0\r\n7\r\n38400\r\nNight Owl BBS\r\n17\r\nJane Doe\r\nNight Owl\r\n25\r\n2430\r\n1\r\n4\r\n";

TEST(HostRecipes, WwivsWrapperInEachChainMode) {
  ASSERT_EQ(DocLines("WWIV").size(), 2u);
  enum Mode { kSocket, kStdio, kUnixSocket };
  for (Mode mode : {kSocket, kStdio, kUnixSocket}) {
    SCOPED_TRACE(mode == kSocket ? "DOOR32 (Socket)" : mode == kStdio ? "stdio"
                                                                      : "Listen UNIX Socket");
    HostHome s;
    std::string script = WwivScript(s);
    std::string line = DocLines("WWIV")[mode == kUnixSocket ? 1 : 0];
    std::string unixPath = s.home.dir + "/wwiv-door.sock";
    line = Replaced(Replaced(Replaced(line, "/usr/local/bin/dialroll-wwiv.sh", script), "%E",
                             s.Drop()),
                    "%Z", unixPath);
    s.Command(line);
    s.launch.env["WWIV_INSTANCE"] = "4";
    WriteFile(s.Drop(), kWwivDrop);
    // A console directory others may use: the door says so on standard
    // error and runs on without a console.
    std::string openRun = s.home.dir + "/open-run";
    mkdir(openRun.c_str(), 0755);
    chmod(openRun.c_str(), 0755);
    s.launch.env["DIALROLL_RUN_DIR"] = openRun;
    SocketPair hostSocket = Sockets();
    PseudoTerminal pty;
    Listener listener;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int caller = -1;
    if (mode == kStdio) {
      // The pseudo-terminal is standard input, output and error; WWIV's
      // socket is inherited beside it and read by WWIV.
      pty = HostsTerminal();
      s.launch.extraFds = {{hostSocket.door, 7}, {pty.slave, 0}, {pty.slave, 1}, {pty.slave, 2}};
      caller = pty.master;
    } else {
      s.launch.extraFds = {{hostSocket.door, 7}, {null, 0}};
      if (mode == kSocket) caller = hostSocket.peer;
      if (mode == kUnixSocket) listener = ListenUnix(unixPath);
    }
    DoorProcess d = StartDoor(s.launch);
    close(null);
    close(hostSocket.door);
    if (pty.slave >= 0) close(pty.slave);
    if (mode == kUnixSocket) {
      caller = AcceptWithin(listener);
      ASSERT_GE(caller, 0) << d.errors;
    }
    std::string seen;
    ASSERT_TRUE(ReadUntil(caller, seen, kNamePrompt)) << seen << d.errors;
    EXPECT_EQ(seen.find("dialroll"), std::string::npos) << seen;
    WriteAllTo(caller, "Night Owl\r+1-555-0100\rHamburg\r");
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    Collect(caller, seen, 200);
    EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
    // The minutes from WWIV's seconds: 2430 / 60, rounded down.
    EXPECT_EQ(s.File("pcedoor.da4"),
              DoorInfoBytes(CallerRecord{"Night Owl", "", 25, 0, 0, 0, 0, 0, 1, 38400, 40, 1, 17}));
    // The wrapper sends standard error to its log, in every mode: the
    // caller's pseudo-terminal never gets a diagnostic.
    std::string log = s.File("dialroll-wwiv.log");
    EXPECT_NE(log.find("dialroll: console directory " + openRun), std::string::npos) << log;
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(seen.find("dialroll: "), std::string::npos) << seen;
    if (mode == kSocket) {
      // No telnet offer: WWIV has negotiated the connection.
      EXPECT_EQ(seen.find('\xff'), std::string::npos);
    }
    close(caller);
    close(hostSocket.peer);
    if (listener.fd >= 0) CloseListener(listener);
  }
}

// The wrapper's log that can't be written takes standard error to nothing,
// never to the caller.
TEST(HostRecipes, WwivsWrapperWithNoLogSendsNothingToTheCaller) {
  HostHome s;
  std::string script = WwivScript(s);
  mkdir((s.home.dir + "/dialroll-wwiv.log").c_str(), 0755);  // no file can be there
  s.Command(script + " " + s.Drop());
  s.launch.env["WWIV_INSTANCE"] = "4";
  std::string openRun = s.home.dir + "/open-run";
  mkdir(openRun.c_str(), 0755);
  chmod(openRun.c_str(), 0755);
  s.launch.env["DIALROLL_RUN_DIR"] = openRun;
  WriteFile(s.Drop(), kWwivDrop);
  SocketPair hostSocket = Sockets();
  PseudoTerminal pty = HostsTerminal();
  s.launch.extraFds = {{hostSocket.door, 7}, {pty.slave, 0}, {pty.slave, 1}, {pty.slave, 2}};
  DoorProcess d = StartDoor(s.launch);
  close(hostSocket.door);
  close(pty.slave);
  std::string seen;
  ASSERT_TRUE(ReadUntil(pty.master, seen, kNamePrompt)) << seen << d.errors;
  WriteAllTo(pty.master, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  Collect(pty.master, seen, 200);
  EXPECT_EQ(seen.find("dialroll"), std::string::npos) << seen;
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
  close(pty.master);
  close(hostSocket.peer);
}

}  // namespace
