// dialroll-setup on homes as a sysop meets them: root gives a home to the
// user the BBS runs the door as, who can then run the door there; run as
// that user on a broken home it names every problem at once, with the one
// command that mends them; a home others may write is not ready.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"
#include "records.h"

namespace {

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// Runs `command` (a shell command line) with the given environment only,
// through `as` (e.g. setpriv), and gives its exit code and output.
Ran RunShell(const std::string& dir, const std::string& environment, const std::string& command,
             const std::string& as = "") {
  return RunShellIn(dir, "env -i PATH=/usr/bin:/bin " + environment + " " + as + " " + command);
}

const std::string kSetup = std::string(DIALROLL_BIN_DIR) + "/dialroll-setup";

// The lines of standard error that are problems, not warnings.
std::vector<std::string> ProblemLines(const std::string& err) {
  std::vector<std::string> problems;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("dialroll-setup: warning: ")) problems.push_back(line);
  }
  return problems;
}

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// A directory of root's that every user may enter but nobody else write,
// with the home `bbs` to be in it, and the user `nobody` the BBS runs the
// door as.
class SetupForAUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a home to another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    const passwd* user = getpwnam("nobody");
    if (user == nullptr) GTEST_SKIP() << "needs the user nobody";
    uid = user->pw_uid;
    gid = user->pw_gid;
    base = scratch_.dir();
    ASSERT_FALSE(base.empty()) << "no temporary directory";
    chmod(base.c_str(), 0755);
    home = base + "/bbs";
    text = home + "/text";
    asUser = "/usr/bin/setpriv --reuid=" + std::to_string(uid) + " --regid=" +
             std::to_string(gid) + " --clear-groups";
  }

  // Setup's environment: the console's run directory inside the home, as
  // the door will have it.
  std::string Environment() const { return "DIALROLL_RUN_DIR=" + Quoted(home + "/run"); }

  Ran Setup(const std::string& args, const std::string& as = "") {
    return RunShell(base, Environment(), Quoted(kSetup) + " " + args, as);
  }

  // Every file and directory in the home that does not belong to the user.
  std::vector<std::string> NotTheUsers() const {
    std::vector<std::string> paths;
    struct stat st;
    if (stat(home.c_str(), &st) != 0 || st.st_uid != uid) paths.push_back(home);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
      if (lstat(entry.path().c_str(), &st) != 0 || st.st_uid != uid)
        paths.push_back(entry.path());
    }
    return paths;
  }

  uid_t uid = 0;
  gid_t gid = 0;
  ScratchHome scratch_{"dialroll-setup-"};
  std::string base, home, text, asUser;
};

const std::string kF1 = "\x1bOP";

// Root's own earlier tries leave files of root's in a home of root's; one
// run of setup --user gives all of it to the user, who then takes a call
// with a chat in it: the end screen comes from the home's drive C:, mapped
// by the setting setup printed.
TEST_F(SetupForAUser, RootGivesAHomeOfRootsToTheUserWhoThenTakesACall) {
  mkdir(home.c_str(), 0755);
  mkdir(text.c_str(), 0755);
  WriteFile(home + "/express.cf0", ConfigBytes(text + "/"));
  WriteFile(home + "/dlroll.!sc", "");
  WriteFile(home + "/DLROLL.!NS", "");
  WriteFile(text + "/logoff.asc", "old screen\r\n");
  WriteFile(home + "/dlroll.lck", "");
  chmod((home + "/dlroll.lck").c_str(), 0600);
  CallerRecord caller;
  caller.baud = 2400;
  WriteFile(home + "/pcedoor.da2", DoorInfoBytes(caller));  // the BBS's part

  Ran setup = Setup("--user nobody " + Quoted(home) + " " + Quoted(text));
  ASSERT_EQ(setup.code, 0) << setup.out << setup.err;
  EXPECT_EQ(ProblemLines(setup.err), std::vector<std::string>{}) << setup.err;
  for (const std::string& given : {home + "/dlroll.!sc", home + "/DLROLL.!NS", text + "/logoff.asc",
                                   home + "/dlroll.lck", home + "/pcedoor.da2", text, home}) {
    EXPECT_NE(setup.out.find("gave " + given + " to nobody (it was root's)\n"), std::string::npos)
        << given << "\n" << setup.out;
  }
  EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
  const std::string driveC = home + "/drive-c";
  EXPECT_NE(setup.out.find("the door's environment needs DIALROLL_DRIVE_C=" + driveC + "\n"),
            std::string::npos) << setup.out;
  EXPECT_NE(setup.out.find(home + " is ready for the door (PCEXPRESS=" + home +
                           " DIALROLL_DRIVE_C=" + driveC + ")\n"),
            std::string::npos) << setup.out;

  DoorLaunch launch;
  launch.runThrough = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                       "--regid=" + std::to_string(gid), "--clear-groups"};
  launch.env = {{"PCEXPRESS", home}, {"DIALROLL_DRIVE_C", driveC}, {"DIALROLL_COM1", "fd:3"}};
  launch.lineVariable = false;
  launch.slaveAs = 3;
  launch.args = {"2"};
  launch.workDir = home;
  DoorProcess d = StartDoor(launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, "*** The sysop is here to chat with you ***")) << d.errors;
  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, "*** The sysop has left the chat: back to the door ***"))
      << d.caller << d.errors;
  SendFromCaller(d, "\xff" "Given Board\r");
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
  SendFromCaller(d, "555-0100\rNowhere\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  std::string row = "| Given Board                | 555-0100              | Nowhere                |\r\n";
  EXPECT_EQ(ReadFile(home + "/dlroll.!sc"), row);
  EXPECT_NE(ReadFile(text + "/logoff.asc").find(row), std::string::npos);
  EXPECT_NE(ReadFile(text + "/logoff.ans").find("Given Board"), std::string::npos);
  EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
}

// Root's set-up on no home at all: it makes the home and the text
// directory, as the README's short path has it.
TEST_F(SetupForAUser, RootMakesAMissingHomeAndTextDirectoryForTheUser) {
  Ran setup = Setup("--user=nobody " + Quoted(home) + " " + Quoted(text));
  ASSERT_EQ(setup.code, 0) << setup.out << setup.err;
  EXPECT_NE(setup.out.find("made the home directory " + home + "\n"), std::string::npos)
      << setup.out;
  EXPECT_NE(setup.out.find("made the text directory " + text + "/\n"), std::string::npos);
  EXPECT_EQ(ReadFile(home + "/express.cf0"), ConfigBytes(text + "/"));
  EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(home + "/drive-c/bbs/node0/chatend.asc"),
            "\x1b[1;36m*** The sysop has left the chat: back to the door ***\x1b[0m\r\n");
}

// The user on a home of root's: every problem in one run, each naming
// whose the file is, then the one command that mends them all; run as
// root, that command leaves a home the user's set-up finds ready.
TEST_F(SetupForAUser, AsTheUserEveryProblemAtOnceAndTheOneCommandThatMendsThem) {
  mkdir(home.c_str(), 0755);
  mkdir(text.c_str(), 0755);
  WriteFile(text + "/logoff.ans", "");
  mkdir((home + "/run").c_str(), 0700);
  chown((home + "/run").c_str(), uid, gid);
  std::string args = Quoted(home) + " " + Quoted(text);

  Ran setup = Setup(args, asUser);
  EXPECT_EQ(setup.code, 1) << setup.out << setup.err;
  std::vector<std::string> problems = ProblemLines(setup.err);
  const std::string notYours = " (it belongs to root, not to nobody)";
  for (const std::string& expected :
       {"home directory " + home + " is not writable by this user, who makes the door's lock "
        "file and journal there" + notYours,
        "can't write " + home + "/express.cf0: Permission denied" + notYours,
        "text directory " + text + "/ is not writable by this user" + notYours,
        text + "/logoff.ans can't be read and written by this user" + notYours,
        "can't create " + home + "/dlroll.!sc: Permission denied" + notYours,
        "can't create " + home + "/dlroll.!ns: Permission denied" + notYours,
        "can't write " + home + "/chatstar.asc: Permission denied" + notYours}) {
    EXPECT_TRUE(Has(problems, "dialroll-setup: " + expected)) << expected << "\n" << setup.err;
  }
  std::string mend = "dialroll-setup: to give these to nobody, run as root: sudo "
                     "dialroll-setup --user nobody " + home + " " + text;
  ASSERT_EQ(problems.back(), mend) << setup.err;
  EXPECT_EQ(problems.size(), 8u) << setup.err;
  EXPECT_NE(setup.out.find(home + " is not ready for the door"), std::string::npos);

  // The command as suggested, run by root with this build's setup.
  const std::string suggested = "sudo dialroll-setup ";
  std::string itsArguments = mend.substr(mend.find(suggested) + suggested.size());
  Ran mended = RunShell(base, Environment(), Quoted(kSetup) + " " + itsArguments);
  ASSERT_EQ(mended.code, 0) << mended.out << mended.err;
  Ran again = Setup(args, asUser);
  EXPECT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_EQ(ProblemLines(again.err), std::vector<std::string>{}) << again.err;
}

// A home that already is the user's, run by root again: a link the user
// planted there to a file of root's is not followed, that file stays
// root's, and the link is named as what keeps the home from being ready.
TEST_F(SetupForAUser, RootFollowsNoLinkTheUserPlanted) {
  mkdir(home.c_str(), 0755);
  chown(home.c_str(), uid, gid);
  std::string secret = base + "/secret";
  WriteFile(secret, "root's own");
  chmod(secret.c_str(), 0600);
  Ran plant = RunShell(base, "", "ln -s " + Quoted(secret) + " " + Quoted(home + "/dlroll.jnl"),
                       asUser);
  ASSERT_EQ(plant.code, 0) << plant.err;
  Ran setup = Setup("--user nobody " + Quoted(home) + " " + Quoted(text));
  EXPECT_EQ(setup.code, 1) << setup.out << setup.err;
  EXPECT_NE(setup.err.find("warning: " + home + "/dlroll.jnl is reached through a symbolic link "
                           "that root did not make: not followed"),
            std::string::npos) << setup.err;
  EXPECT_EQ(ProblemLines(setup.err),
            std::vector<std::string>{"dialroll-setup: " + home + "/dlroll.jnl can't be read and "
                                     "written by this user: the door can't add an entry (it is "
                                     "a symbolic link to a file of root's: remove the link, or "
                                     "give its target to nobody by hand if the link is meant)"});
  struct stat st;
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(ReadFile(secret), "root's own");
}

// A --user that is not the one running it, without root: nothing changes.
TEST_F(SetupForAUser, AnotherUserCantGiveTheHomeAway) {
  mkdir(home.c_str(), 0755);
  chown(home.c_str(), uid, gid);
  Ran setup = Setup("--user root " + Quoted(home) + " " + Quoted(text), asUser);
  EXPECT_EQ(setup.code, 1);
  EXPECT_NE(setup.err.find("only root can give the home to root: run sudo dialroll-setup "
                           "--user root " + home + " " + text + ", or run it as root"),
            std::string::npos) << setup.err;
  EXPECT_EQ(std::filesystem::directory_iterator(home) == std::filesystem::directory_iterator(),
            true) << "nothing made";
}

// A home or text directory that others may write is not ready: another
// user could plant a link to a file of the door's there.
TEST(SetupOpenHome, AHomeOrTextDirectoryEveryUserMayWriteIsAProblem) {
  struct Case {
    const char* what;
    std::string dir;  // below the home
    mode_t mode;
    const char* says;
  } cases[] = {
      {"home", "", 0777, "home directory {} may be written by every user (mode 0777)"},
      {"text directory", "/text", 0777, "text directory {}/ may be written by every user (mode 0777)"},
      {"sticky text directory", "/text", 01777,
       "text directory {}/ may be written by every user (mode 1777, sticky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsHome bbs = MakeBbsHome();
    std::string dir = bbs.dir + c.dir;
    chmod(dir.c_str(), c.mode);
    Ran setup = RunShell(bbs.dir, "DIALROLL_RUN_DIR=" + Quoted(bbs.dir + "/run"),
                         Quoted(kSetup) + " " + Quoted(bbs.dir) + " " + Quoted(bbs.textDir));
    EXPECT_EQ(setup.code, 1) << setup.err;
    std::string says = c.says;
    says.replace(says.find("{}"), 2, dir);
    std::vector<std::string> problems = ProblemLines(setup.err);
    EXPECT_TRUE(Has(problems, says)) << says << "\n" << setup.err;
    EXPECT_TRUE(Has(problems, "another user could plant a link there; chmod o-w " + dir))
        << setup.err;
    EXPECT_EQ(problems.size(), 1u) << setup.err;
    std::filesystem::remove_all(bbs.dir);
  }
}

// Setup's command line: --help and --version on standard output, wrong
// arguments exit 2 with the usage on standard error.
TEST(SetupCommandLine, HelpVersionAndWrongArguments) {
  struct Case {
    std::string args;
    int code;
    bool onOutput;      // what it says goes to standard output
    const char* starts; // the start of what it says
  } cases[] = {
      {"--help", 0, true, "Usage: dialroll-setup HOME TEXTDIR [--user NAME]\n"},
      {"--version", 0, true, "dialroll-setup " DIALROLL_VERSION "\n"},
      {"", 2, false, "Usage: dialroll-setup HOME TEXTDIR [--user NAME]\n"},
      {"/srv/bbs", 2, false, "Usage: dialroll-setup"},
      {"/srv/bbs /srv/bbs/text more", 2, false, "Usage: dialroll-setup"},
      {"/srv/bbs /srv/bbs/text --user", 2, false, "Usage: dialroll-setup"},
      {"--user a --user b /srv/bbs /srv/bbs/text", 2, false, "Usage: dialroll-setup"},
      {"--user= /srv/bbs /srv/bbs/text", 2, false, "Usage: dialroll-setup"},
      {"--user=a /srv/bbs --user b /srv/bbs/text", 2, false, "Usage: dialroll-setup"},
      {"--bogus /srv/bbs /srv/bbs/text", 2, false, "Usage: dialroll-setup"},
      {"--user no-such-user-of-dialroll /nonexistent/bbs /nonexistent/bbs/text", 1, false,
       "dialroll-setup: there is no user no-such-user-of-dialroll on this system"},
  };
  ScratchHome scratch("dialroll-setup-");
  std::string dir = scratch.dir();
  ASSERT_FALSE(dir.empty()) << "no temporary directory";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Ran ran = RunShell(dir, "", Quoted(kSetup) + " " + c.args);
    EXPECT_EQ(ran.code, c.code);
    const std::string& said = c.onOutput ? ran.out : ran.err;
    EXPECT_TRUE(said.starts_with(c.starts)) << said;
    if (c.code == 2) {
      EXPECT_EQ(ran.out, "");
    }
  }
  EXPECT_FALSE(FileThere("/nonexistent"));
}

}  // namespace
