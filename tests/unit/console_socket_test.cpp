// Where the console socket lives and who may use it, on real directories.
#include "platform/host/console_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_home.h"

namespace {

// Checks on real directories and sockets how a door's console socket is placed, opened and
// removed. On the door's side, ConsoleRunDir picks a directory from the environment, PrepareRunDir
// makes it private, ConsoleSocketPath names the socket in it and ListenOnConsoleSocket opens it.
// RemoveConsoleSocket then takes the name away, using the listener that was filled in when it was
// opened. The console's side searches the directories and connects. A refusal to prepare or listen
// comes back as false with its reason in HostFailure.
class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test builds paths on an empty
    // base_ and writes to the root directory.
    ASSERT_FALSE(scratch_.dir().empty()) << "no temporary directory";
    base_ = scratch_.dir();
  }
  // Uses lstat, so a link would show its own mode and not its target's. The file type bits are
  // left in: callers mask with 0777 for the permissions or ask S_ISSOCK and S_ISREG.
  mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }

  ScratchHome scratch_{"dialroll_console_"};
  // Refers into scratch_ and so must stay declared after it, as members are initialised in the
  // order of their declaration.
  SavedEnvironment& env_ = scratch_.env;
  std::string base_;
};

TEST_F(ConsoleSocketTest, RunDirComesFromTheEnvironmentInItsOrder) {
  env_.Set("DIALROLL_RUN_DIR", "/srv/consoles");
  env_.Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(ConsoleRunDir(), "/srv/consoles");
  env_.Unset("DIALROLL_RUN_DIR");
  EXPECT_EQ(ConsoleRunDir(), "/run/user/1000/dialroll");
  env_.Set("DIALROLL_RUN_DIR", "");  // empty counts as unset
  env_.Unset("XDG_RUNTIME_DIR");
  EXPECT_EQ(ConsoleRunDir(), "/tmp/dialroll-" + std::to_string(geteuid()));
}

// The console looks where the door would have put its socket under its own
// environment, first; without DIALROLL_RUN_DIR also in /tmp/dialroll-<uid>,
// where a door started without XDG_RUNTIME_DIR (by a BBS, a service) has it.
TEST_F(ConsoleSocketTest, ConsoleSearchesTheDoorsDirectoryFirstThenTmpWithoutItsOwn) {
  // One case below keeps a pointer to these characters, so the string must outlive the table
  // unchanged.
  const std::string tmp = "/tmp/dialroll-" + std::to_string(geteuid());
  struct Case {
    const char* runDir;
    const char* runtime;
    // The fallback in /tmp appears once even when it is also the door's own choice, as with both
    // variables unset.
    std::vector<std::string> expected;
  } cases[] = {
      {"/srv/consoles", "/run/user/1000", {"/srv/consoles"}},
      {"/srv/consoles", nullptr, {"/srv/consoles"}},
      {nullptr, "/run/user/1000", {"/run/user/1000/dialroll", tmp}},
      {"", "/run/user/1000", {"/run/user/1000/dialroll", tmp}},
      {nullptr, nullptr, {tmp}},
      {"", "", {tmp}},
      {tmp.c_str(), "/run/user/1000", {tmp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runDir ? c.runDir : "(unset)") + " " +
                 (c.runtime ? c.runtime : "(unset)"));
    env_.Put("DIALROLL_RUN_DIR", c.runDir);
    env_.Put("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(ConsoleRunDirsToSearch(), c.expected);
    EXPECT_EQ(ConsoleRunDirsToSearch().front(), ConsoleRunDir());  // the door's own first
  }
}

TEST_F(ConsoleSocketTest, SocketPathIsNodeSuffixSockAndNeverLeavesTheDirectory) {
  EXPECT_EQ(ConsoleSocketPath("/run/d", "2"), "/run/d/node2.sock");
  EXPECT_EQ(ConsoleSocketPath("/run/d", ""), "/run/d/node.sock");
  // An empty path is the refusal: this suffix would climb out of the directory.
  EXPECT_EQ(ConsoleSocketPath("/run/d", "../../etc/x"), "");
  // The path would be 11 + 120 + 5 = 136 characters, and a Unix socket address on Linux holds 108
  // bytes.
  EXPECT_EQ(ConsoleSocketPath("/run/d", std::string(120, '1')), "");  // no room in an address
}

TEST_F(ConsoleSocketTest, DoorMakesItsDirectoryPrivateAndRefusesAnUnsafeOne) {
  std::string made = base_ + "/made";
  HostFailure failure;
  EXPECT_TRUE(PrepareRunDir(made, failure)) << failure.why;
  EXPECT_EQ(ModeOf(made) & 0777, 0700u);
  EXPECT_TRUE(PrepareRunDir(made, failure)) << failure.why;  // there already: fine

  std::string open = base_ + "/open", file = base_ + "/file", link = base_ + "/link",
              missingParent = base_ + "/no/such";
  mkdir(open.c_str(), 0700);
  // The umask can take bits from the mode given to mkdir but not from chmod's, so the mode is
  // exactly 0750 for the check at the end.
  chmod(open.c_str(), 0750);
  std::ofstream(file) << "x";
  // The target has just been accepted, so it is the link that gets refused.
  symlink(made.c_str(), link.c_str());
  for (const std::string& dir : {open, file, link, missingParent}) {
    // Without this, the reason left by the directory before could pass for this one's.
    failure.why.clear();
    EXPECT_FALSE(PrepareRunDir(dir, failure)) << dir;
    EXPECT_NE(failure.why, "") << dir;
    EXPECT_NE(failure.why.find(dir), std::string::npos) << failure.why;
  }
  EXPECT_EQ(ModeOf(open) & 0777, 0750u);  // left as it was
}

TEST_F(ConsoleSocketTest, SocketIsPrivateAndALiveOneIsLeftAlone) {
  std::string path = base_ + "/node1.sock";
  HostFailure failure;
  ConsoleListener first;
  ASSERT_TRUE(ListenOnConsoleSocket(path, first, failure)) << failure.why;
  ASSERT_GE(first.fd, 0);
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);

  ConsoleListener second;
  EXPECT_FALSE(ListenOnConsoleSocket(path, second, failure));
  EXPECT_EQ(second.fd, -1);
  EXPECT_NE(failure.why.find("another door"), std::string::npos) << failure.why;
  // Connecting shows that the refused second listener didn't take the name away. Nobody has to
  // accept: the connection waits in the listener's queue.
  int client = -1;
  EXPECT_TRUE(ConnectToConsoleSocket(path, client, failure)) << failure.why;  // still the first door's
  EXPECT_GE(client, 0);
  close(client);

  // The name goes before the descriptor. Closing first would leave a name that nobody listens
  // behind, the stale socket of the next test.
  RemoveConsoleSocket(path.c_str(), first);
  close(first.fd);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(ConsoleSocketTest, StaleSocketIsReplacedAndSomethingElseInTheWayIsNot) {
  std::string path = base_ + "/node2.sock";
  HostFailure failure;
  ConsoleListener dead, next;
  ASSERT_TRUE(ListenOnConsoleSocket(path, dead, failure)) << failure.why;
  // Closing a Unix socket doesn't remove its name from the directory, so the next listener meets a
  // socket file that nobody answers.
  close(dead.fd);  // the door died without removing it
  ASSERT_TRUE(ListenOnConsoleSocket(path, next, failure)) << failure.why;
  ASSERT_GE(next.fd, 0);
  // The dead door's removal would not take the new socket away.
  RemoveConsoleSocket(path.c_str(), dead);
  // The dead listener and the new one share a path, so removal must tell whose socket is there and
  // not go by the name alone.
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  RemoveConsoleSocket(path.c_str(), next);
  close(next.fd);

  std::ofstream(path) << "not a socket";
  ConsoleListener blocked;
  EXPECT_FALSE(ListenOnConsoleSocket(path, blocked, failure));
  EXPECT_EQ(blocked.fd, -1);
  EXPECT_NE(failure.why.find("no socket"), std::string::npos) << failure.why;
  // The file must still be a regular one: only a socket may be replaced.
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
}

TEST_F(ConsoleSocketTest, PeerOfTheSameUserIsAllowed) {
  // Both ends belong to this process, so the peer's user is the test's own.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  uid_t uid;
  EXPECT_TRUE(ConsolePeerAllowed(pair[0], uid));
  EXPECT_EQ(uid, geteuid());
  close(pair[0]);
  close(pair[1]);
  // When the peer can't be asked, the answer is no.
  EXPECT_FALSE(ConsolePeerAllowed(-1, uid));
}

}  // namespace
