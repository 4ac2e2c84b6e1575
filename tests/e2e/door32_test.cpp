// dialroll-door32 starts the door from a DOOR32.SYS drop file: for each comm
// type the door information file is written and the door runs on the
// caller's line; a malformed drop file writes nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kDoor32 = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";
constexpr const char* kOffer =
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00";

// A drop file for node 4; `comm` and `handle` as given, an alias with a
// CP437 letter and trailing blanks, LF line ends.
std::string DropFile(int comm, int handle, const std::string& end = "\r\n") {
  std::string lines[] = {std::to_string(comm), std::to_string(handle), "0", "Night Owl BBS",
                         "17", "Jane Doe", "Fr\x84nzi   ", "25", "40", "1", "4"};
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A home without door information; the drop file lies in it.
struct Door32Home : SampleHome {
  Door32Home(int comm, int handle, const std::string& end = "\r\n") : SampleHome(0) {
    unlink((home.dir + "/pcedoor.da1").c_str());
    WriteFile(DropPath(), DropFile(comm, handle, end));
    launch.program = kDoor32;
    launch.args = {DropPath()};
  }
  std::string DropPath() const { return home.dir + "/door32.sys"; }
};

CallerRecord Expected(uint32_t baud) {
  CallerRecord c{"Fr\x84nzi", "", 25, 0, 0, 0, 0, 0, 1, baud, 40, 1, 17};
  return c;
}

void TypeEntry(int fd) { WriteAllTo(fd, "Night Owl\r+1-555-0100\rHamburg\r"); }

TEST(Door32, LocalCallAtTheSysopsKeyboard) {
  Door32Home s(0, 0, "\n");
  s.launch.remoteLine = false;
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(0)));
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

TEST(Door32, SerialCallOnTheHandlesTerminal) {
  Door32Home s(1, 7);
  s.launch.lineVariable = false;
  s.launch.slaveAs = 7;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromCaller(d, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(38400)));
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

// A telnet call on the handle, and a type 2 call whose handle is -1 with
// the caller on standard input (the BBS speaks telnet itself then).
TEST(Door32, TelnetCallOnTheHandleOrOnStandardInput) {
  struct Case {
    int handle;
    int as;
    bool offer;
  } cases[] = {{5, 5, true}, {-1, 0, false}};
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Door32Home s(2, c.handle);
    s.launch.remoteLine = false;
    s.launch.inheritFd = sv[0];
    s.launch.inheritAs = c.as;
    DoorProcess d = StartDoor(s.launch);
    close(sv[0]);
    std::string seen;
    ASSERT_TRUE(ReadUntil(sv[1], seen, kNamePrompt)) << d.errors;
    EXPECT_EQ(seen.starts_with(kOffer), c.offer) << c.handle;
    TypeEntry(sv[1]);
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    close(sv[1]);
    EXPECT_EQ(s.File("pcedoor.da4"), DoorInfoBytes(Expected(38400)));
    EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow) << c.handle;
  }
}

TEST(Door32, LineArgumentNamesTheBridgeToConnectTo) {
  Listener bridge = ListenTcp();
  Door32Home s(2, -1);
  s.launch.remoteLine = false;
  s.launch.args.push_back("telnet:tcp:127.0.0.1:" + std::to_string(bridge.port));
  DoorProcess d = StartDoor(s.launch);
  int call = AcceptWithin(bridge);
  ASSERT_GE(call, 0) << d.errors;
  std::string seen;
  ASSERT_TRUE(ReadUntil(call, seen, kNamePrompt));
  EXPECT_TRUE(seen.starts_with(kOffer));
  TypeEntry(call);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  close(call);
  CloseListener(bridge);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
}

// Each malformed start: one line on standard error naming the file and the
// line, exit code 1, and the old door information left as it was.
TEST(Door32, MalformedStartWritesNothing) {
  struct Case {
    std::string drop;  // empty: no drop file at all
    std::string line;  // a LINE argument, when not empty
    bool noHome;       // PCEXPRESS unset
    std::string error;
    long fileSizeLimit = -1;
  } cases[] = {
      {"", "", false, "door32.sys: No such file or directory"},
      {"2\r\n5\r\n", "", false, "door32.sys: has 2 lines, 11 are needed"},
      {DropFile(3, 0), "", false, "door32.sys line 1: the comm type is not 0"},
      {DropFile(2, 5).replace(0, 5, "2\r\nx5"), "", false,
       "door32.sys line 2: the comm handle is not a number"},
      // No usable line: the handle is not open, standard input is a pipe.
      {DropFile(2, 9), "", false, "door32.sys line 2: comm handle 9 is not an open terminal"},
      {DropFile(1, -1), "", false, "door32.sys line 2: comm handle -1 is not an open"},
      {DropFile(2, 5), "tcp:nowhere", false, "line tcp:nowhere: a TCP line is tcp:HOST:PORT"},
      {DropFile(0, 0), "", true, "PCEXPRESS is not set"},
      // The record does not fit under the file size limit.
      {DropFile(0, 0), "", false, "pcedoor.da4: File too large", 100},
  };
  for (const Case& c : cases) {
    Door32Home s(0, 0);
    const std::string old = DoorInfoBytes(CallerRecord{});
    WriteFile(s.home.dir + "/pcedoor.da4", old);
    if (c.drop.empty()) unlink(s.DropPath().c_str());
    else WriteFile(s.DropPath(), c.drop);
    if (!c.line.empty()) s.launch.args.push_back(c.line);
    if (c.noHome) s.launch.env.erase("PCEXPRESS");
    s.launch.fileSizeLimit = c.fileSizeLimit;
    s.launch.remoteLine = false;
    DoorProcess d = StartDoor(s.launch);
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

}  // namespace
