// What dialroll-console trusts: the run directories by their names, owners
// and modes, every user's directories for root, the listening process's
// user.
#include "platform/host/console_tool_trust.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_home.h"

namespace {

// Only the exact spelling counts: no sign, leading zero, trailing slash or further path component.
// One uid therefore has one name in each of the two forms, and /tmp/dialroll-01000 cannot pass for
// user 1000.
TEST(ConsoleTrust, RunDirNamesGiveTheUidAsADoorWritesIt) {
  struct Case {
    const char* dir;
    bool gives;
    uid_t uid;
  } cases[] = {
      {"/tmp/dialroll-1000", true, 1000},
      {"/tmp/dialroll-0", true, 0},
      {"/run/user/1000/dialroll", true, 1000},
      {"/run/user/0/dialroll", true, 0},
      {"/tmp/dialroll-4294967294", true, 4294967294u},
      {"/tmp/dialroll-4294967295", false, 0},  // (uid_t)-1 is nobody's
      {"/tmp/dialroll-99999999999", false, 0},
      {"/tmp/dialroll-01000", false, 0},  // not the door's spelling
      {"/tmp/dialroll-", false, 0},
      {"/tmp/dialroll-10a", false, 0},
      {"/tmp/dialroll-1000/", false, 0},
      {"/tmp/dialroll-+1000", false, 0},
      {"/run/user/1000/dialroll/x", false, 0},
      {"/run/user//dialroll", false, 0},
      {"/run/user/1000/other", false, 0},
      {"/srv/dialroll-1000", false, 0},
      {"/tmp/x/../dialroll-1000", false, 0},
  };
  for (const Case& c : cases) {
    // The preset differs from every uid in the table, so a success that forgets to write the uid
    // is caught. After a refusal the value is not checked.
    uid_t uid = 12345;
    EXPECT_EQ(UidOfRunDirName(c.dir, uid), c.gives) << c.dir;
    if (c.gives) {
      EXPECT_EQ(uid, c.uid) << c.dir;
    }
  }
}

class RunDirTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.dir().empty()) << "no temporary directory";
    base_ = scratch_.dir();
    dir_ = base_ + "/run";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  }
  ScratchHome scratch_{"dialroll_trust_"};
  SavedEnvironment& env_ = scratch_.env;
  std::string base_, dir_;
};

TEST_F(RunDirTrustTest, OnlyAPrivateDirectoryOfTheWantedOwnerIsTrusted) {
  uid_t owner = geteuid();
  HostFailure failure;
  EXPECT_TRUE(ConsoleTrustsRunDir(dir_, owner, failure)) << failure.why;
  owner = kAnyOwner;
  EXPECT_TRUE(ConsoleTrustsRunDir(dir_, owner, failure)) << failure.why;
  EXPECT_EQ(owner, geteuid());  // whom its nodes must run as

  // Any group or other bit, read and search included: another user could
  // at least see who is on line.
  for (mode_t mode : {0750, 0705, 0740, 0704, 0710, 0701, 0777}) {
    chmod(dir_.c_str(), mode);
    owner = geteuid();
    EXPECT_FALSE(ConsoleTrustsRunDir(dir_, owner, failure)) << std::oct << mode;
    EXPECT_EQ(failure.why, "console directory is open to other users: " + dir_) << std::oct << mode;
  }
  chmod(dir_.c_str(), 0700);

  owner = geteuid() + 1;
  EXPECT_FALSE(ConsoleTrustsRunDir(dir_, owner, failure));
  EXPECT_EQ(failure.why.rfind("console directory belongs to another user: " + dir_, 0), 0u)
      << failure.why;
  EXPECT_NE(failure.why.find("uid " + std::to_string(geteuid() + 1)), std::string::npos)
      << failure.why;

  std::string link = base_ + "/link";
  ASSERT_EQ(symlink(dir_.c_str(), link.c_str()), 0);
  owner = geteuid();
  EXPECT_FALSE(ConsoleTrustsRunDir(link, owner, failure));
  EXPECT_EQ(failure.why, "console directory is not a directory: " + link);
  owner = geteuid();
  EXPECT_FALSE(ConsoleTrustsRunDir(base_ + "/missing", owner, failure));
  EXPECT_NE(failure.why.find("No such file"), std::string::npos) << failure.why;
}

// Root trusts each user's directory only for that user; with
// DIALROLL_RUN_DIR, whoever owns it. Any other user wants himself.
TEST_F(RunDirTrustTest, TheOwnerWantedFollowsTheConsolesUserAndTheName) {
  env_.Unset("DIALROLL_RUN_DIR");
  uid_t me = geteuid();
  bool root = me == 0;
  EXPECT_EQ(RunDirOwnerWanted("/tmp/dialroll-4321"), root ? 4321u : me);
  EXPECT_EQ(RunDirOwnerWanted("/run/user/4321/dialroll"), root ? 4321u : me);
  EXPECT_EQ(RunDirOwnerWanted(dir_), me);
  env_.Set("DIALROLL_RUN_DIR", dir_);
  EXPECT_EQ(RunDirOwnerWanted(dir_), root ? kAnyOwner : me);
  EXPECT_EQ(RunDirOwnerWanted("/tmp/dialroll-4321"), root ? kAnyOwner : me);
  // Empty is unset: root takes the name's user again, not the owner found.
  env_.Set("DIALROLL_RUN_DIR", "");
  EXPECT_EQ(RunDirOwnerWanted("/tmp/dialroll-4321"), root ? 4321u : me);
}

// Other tests and doors on the machine make directories there too: only
// this test's own are looked for.
TEST(ConsoleTrust, EveryUsersRunDirsFindsEachTmpDirectoryByItsUid) {
  // The process id keeps parallel runs apart: pid 1234 gives 3000001234. The highest result,
  // 3000999999, still fits a 32-bit uid.
  uid_t uid = 3000000000u + static_cast<uid_t>(getpid() % 1000000);
  std::string named = "/tmp/dialroll-" + std::to_string(uid);
  std::string misspelt = "/tmp/dialroll-0" + std::to_string(uid);
  ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(misspelt.c_str(), 0700), 0);
  // The list has to be taken while both directories exist. They are removed before the checks,
  // which need only the names.
  std::vector<std::string> dirs = EveryUsersRunDirs();
  rmdir(named.c_str());
  rmdir(misspelt.c_str());
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), named), dirs.end());
  EXPECT_EQ(std::find(dirs.begin(), dirs.end(), misspelt), dirs.end());
  // Directories of other users may be listed as well, and each must have a name that gives a uid.
  for (const std::string& dir : dirs) {
    uid_t given;
    EXPECT_TRUE(UidOfRunDirName(dir, given)) << dir;
  }
}

TEST(ConsoleTrust, ListenerIsThePeersUserAndProcess) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  uid_t uid = 12345;
  pid_t pid = 0;
  EXPECT_TRUE(ListenerOf(pair[0], uid, pid));
  EXPECT_EQ(uid, geteuid());
  EXPECT_EQ(pid, getpid());
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(ListenerOf(-1, uid, pid));
}

}  // namespace
