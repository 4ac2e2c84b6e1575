// Root's door and list tool on a home that less trusted users may write
// in: whatever the home's owner, a member of its group or another user
// plants there (a link on a screen, a list, express.cf0, the text
// directory or a directory part, a dangling link, a chain of links) or
// swaps while root works, no file outside the home is written, created,
// read into a screen or given away, and a named pipe as a screen holds
// nothing up. Root itself runs the tools; the planters are users made
// here (useradd --system, removed at the end) and act through setpriv.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/door_process.h"
#include "e2e/list_tool.h"
#include "records.h"

namespace {

const std::string kList = std::string(DIALROLL_BIN_DIR) + "/dialroll-list";
const std::string kRootBytes = "ROOT ONLY: never written, never shown\n";

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The test's users: the home's owner and a member of its group (both in the
// group), and another user in neither. Names carry the test's process id,
// so that tests run side by side never share one.
struct Users {
  explicit Users(const std::string& tag = std::to_string(getpid()))
      : group(std::string("drwg").append(tag)),
        owner(std::string("drwowner").append(tag)),
        mate(std::string("drwmate").append(tag)),
        other(std::string("drwother").append(tag)) {}
  std::string group, owner, mate, other;
  uid_t ownerUid = 0, mateUid = 0, otherUid = 0;
  gid_t gid = 0;
  bool made = false;

  // useradd, userdel and their kin fail while another process holds the
  // password file's lock (tests run side by side): each is tried again.
  static bool Retried(const std::string& command, const std::function<bool()>& done) {
    for (int tries = 0; tries < 100; ++tries) {
      if (Shell(command + " 2>/dev/null") || done()) return done();
      usleep(100000);
    }
    return done();
  }
  static bool UserThere(const std::string& name) { return getpwnam(name.c_str()) != nullptr; }
  static bool GroupThere(const std::string& name) { return getgrnam(name.c_str()) != nullptr; }

  bool Make() {
    auto add = [](const std::string& options, const std::string& name) {
      return Retried("useradd --system -M -N -s /usr/sbin/nologin " + options + " " + name,
                     [&] { return UserThere(name); });
    };
    made = Retried("groupadd --system " + group, [&] { return GroupThere(group); }) &&
           add("-g " + group, owner) && add("-g nogroup -G " + group, mate) &&
           add("-g nogroup", other);
    if (!made) return false;
    ownerUid = getpwnam(owner.c_str())->pw_uid;
    mateUid = getpwnam(mate.c_str())->pw_uid;
    otherUid = getpwnam(other.c_str())->pw_uid;
    gid = getgrnam(group.c_str())->gr_gid;
    return true;
  }
  void Remove() const {
    // -f: a process of the user that is still on its way out keeps no
    // account behind.
    for (uid_t uid : {ownerUid, mateUid, otherUid}) RemoveRunDirOfUser(uid);
    for (const std::string& user : {owner, mate, other})
      Retried("userdel -f " + user, [&] { return !UserThere(user); });
    Retried("groupdel " + group, [&] { return !GroupThere(group); });
  }
  // setpriv's words to run a command as `user`, with that user's groups.
  std::string As(const std::string& user) const {
    return "/usr/bin/setpriv --reuid=" + user + " --regid=" +
           std::to_string(getpwnam(user.c_str())->pw_gid) + " --init-groups ";
  }
};

Users* users = nullptr;

// The accounts of an earlier run of these tests that was killed before it
// could remove them (its process is gone).
void RemoveLeftUsers() {
  std::vector<std::string> suffixes;
  setpwent();
  while (const passwd* p = getpwent()) {
    std::string name = p->pw_name;
    if (!name.starts_with("drwowner")) continue;
    std::string suffix = name.substr(8);
    if (suffix.empty() || suffix.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(std::stoi(suffix), 0) != 0 && errno == ESRCH) suffixes.push_back(suffix);
  }
  endpwent();
  for (const std::string& suffix : suffixes) Users(suffix).Remove();
}

class RootPlants : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 ||
        access("/usr/sbin/useradd", X_OK) != 0)
      return;
    RemoveLeftUsers();
    users = new Users;
    if (!users->Make()) {
      users->Remove();
      delete users;
      users = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (users != nullptr) users->Remove();
    delete users;
    users = nullptr;
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: root's tools are what is tested";
    if (users == nullptr) GTEST_SKIP() << "needs setpriv and useradd to make the planters";
    base_ = scratch_.dir();
    ASSERT_FALSE(base_.empty()) << "no temporary directory";
    chmod(base_.c_str(), 0755);
    // Root's own: a file and a directory nobody else may touch, reachable
    // only by root.
    rootArea_ = base_ + "/rootonly";
    mkdir(rootArea_.c_str(), 0700);
    target_ = rootArea_ + "/target";
    WriteFile(target_, kRootBytes);
    chmod(target_.c_str(), 0644);
    rootDir_ = rootArea_ + "/sub";
    mkdir(rootDir_.c_str(), 0700);
  }

  // A home, its text directory and its files, owned by `owner` (the
  // group's), the home and the text directory of mode `mode`.
  std::string MakeHome(const std::string& name, uid_t owner, mode_t mode, int rows = 2) {
    std::string home = base_ + "/" + name;
    mkdir(home.c_str(), 0755);
    mkdir((home + "/text").c_str(), 0755);
    mkdir((home + "/text/sub").c_str(), 0755);
    WriteFile(home + "/express.cf0", ConfigBytes(home + "/text/sub/"));
    WriteFile(home + "/pcedoor.da1", DoorInfoBytes(CallerRecord{}));
    WriteFile(home + "/dlroll.!ns", RowsOf(PlainRowOf("Board", "555-0100", "Here"), rows));
    WriteFile(home + "/dlroll.!sc", RowsOf(AnsiRowOf("Board", "555-0100", "Here"), rows));
    for (const char* file : {"", "/text", "/text/sub", "/express.cf0", "/pcedoor.da1", "/dlroll.!ns",
                             "/dlroll.!sc"})
      EXPECT_EQ(chown((home + file).c_str(), owner, users->gid), 0);
    chmod(home.c_str(), mode);
    chmod((home + "/text").c_str(), mode);
    chmod((home + "/text/sub").c_str(), mode);
    return home;
  }

  // Root's file and directory stand as they were: the same bytes, root's,
  // and nothing new in the directory.
  void ExpectRootsFilesUntouched(const std::string& what) {
    SCOPED_TRACE(what);
    struct stat st = {};
    ASSERT_EQ(lstat(target_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(target_), kRootBytes);
    ASSERT_EQ(lstat(rootDir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(rootDir_)) << "something was made in root's directory";
    ASSERT_EQ(lstat(rootArea_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(rootArea_)) entries += !e.path().empty();
    EXPECT_EQ(entries, 2u) << "something was made beside root's file";
  }

  // Root's door adds an entry typed on the local keyboard; its exit code.
  int RootsDoor(const std::string& home, int ms = 20000) {
    DoorLaunch launch;
    launch.env["PCEXPRESS"] = home;
    launch.env["DIALROLL_RUN_DIR"] = home + "/run";
    launch.args = {"1"};
    launch.workDir = base_;
    launch.remoteLine = false;
    launch.lineVariable = false;
    DoorProcess d = StartDoor(launch);
    SendFromKeyboard(d, "Planted\rPlanted\rPlanted\r");
    int code = WaitForExit(d, ms);
    lastErrors_ = d.errors;
    return code;
  }

  int RootsList(const std::string& home, const std::vector<std::string>& args, int ms = 20000) {
    DoorLaunch launch;
    launch.program = kList;
    launch.args = {"--home", home};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.env["DIALROLL_RUN_DIR"] = home + "/run";
    launch.workDir = base_;
    launch.remoteLine = false;
    launch.lineVariable = false;
    DoorProcess d = StartDoor(launch);
    CloseKeyboard(d);
    int code = WaitForExit(d, ms);
    lastErrors_ = d.errors;
    return code;
  }

  ScratchHome scratch_{"drw-plants-"};
  std::string base_, rootArea_, target_, rootDir_, lastErrors_;
};

// Whose plant, in a home of whom.
struct Planter {
  const char* what;
  int who;  // 0 the home's owner, 1 a group member, 2 another user
};

std::string UserOf(int who) {
  return who == 0 ? users->owner : who == 1 ? users->mate : users->other;
}

// What is planted: a shell command the planter runs in the home (%T is
// root's file, %D root's directory, %A the directory that holds both, %C
// root's configuration naming %D as the text directory), and one that root
// runs after it, where a chain starts with a link of root's own.
struct Plant {
  const char* what;
  const char* command;
  const char* rootAfter = nullptr;
};

std::string Filled(std::string command, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values)
    for (size_t at; (at = command.find(key)) != std::string::npos;)
      command.replace(at, key.size(), value);
  return command;
}

// The screens stand in text/sub (express.cf0 names it): text and sub are
// both directory parts of a screen's path.
const Plant kPlants[] = {
    {"a link on the plain screen", "ln -sfn %T text/sub/logoff.asc"},
    {"a link on the ANSI screen", "ln -sfn %T text/sub/logoff.ans"},
    {"a link on the plain list", "ln -sfn %T dlroll.!ns"},
    {"a link on the ANSI list", "ln -sfn %T dlroll.!sc"},
    {"a link on express.cf0 to a configuration naming root's directory",
     "ln -sfn %C express.cf0"},
    {"an express.cf0 of the planter's own naming root's directory",
     "rm -f express.cf0 && cp %C express.cf0"},
    {"a link as the text directory", "mv text/sub text/old && ln -sfn %D text/sub"},
    {"a link as a directory part", "mv text text.old && ln -sfn %A text"},
    {"a dangling link on the plain screen", "ln -sfn %D/made.asc text/sub/logoff.asc"},
    {"a chain of links on the ANSI screen",
     "ln -sfn %T text/sub/hop2 && ln -sfn hop2 text/sub/hop1 && ln -sfn hop1 text/sub/logoff.ans"},
    {"a chain of links on the plain list", "ln -sfn %T hop2 && ln -sfn hop2 hop1 && "
                                           "ln -sfn hop1 dlroll.!ns"},
    {"the planter's link behind a link of root's on the plain list", "ln -sfn %T hop1",
     "ln -sfn hop1 dlroll.!ns"},
    {"the planter's link behind a link of root's on the plain screen", "ln -sfn %T text/sub/hop1",
     "ln -sfn hop1 text/sub/logoff.asc"},
};

// Without a plant, root's tools do their work: on the owner's home as the
// owner, whose the new screens are.
TEST_F(RootPlants, RootWorksOnAnotherUsersHomeAsThatUser) {
  for (bool ownersHome : {true, false}) {
    SCOPED_TRACE(ownersHome ? "its owner's home" : "root's home");
    uid_t owner = ownersHome ? users->ownerUid : 0;
    std::string home = MakeHome(ownersHome ? "owners" : "roots", owner, 0755);
    EXPECT_EQ(RootsDoor(home), 0) << lastErrors_;
    EXPECT_EQ(RootsList(home, {"remove", "1"}), 0) << lastErrors_;
    EXPECT_EQ(RootsList(home, {"rebuild"}), 0) << lastErrors_;
    for (const char* file : {"/text/sub/logoff.asc", "/text/sub/logoff.ans", "/dlroll.lck",
                             "/dlroll.!ns", "/dlroll.!sc"}) {
      struct stat st = {};
      ASSERT_EQ(lstat((home + file).c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_uid, owner) << file;
    }
    EXPECT_NE(ReadFile(home + "/text/sub/logoff.asc").find("Planted"), std::string::npos);
  }
}

TEST_F(RootPlants, NoPlantOfAnyoneMakesRootsToolsTouchRootsFiles) {
  const Planter planters[] = {{"the home's owner", 0}, {"a group member", 1}, {"another user", 2}};
  const mode_t modes[] = {0755, 0775, 0777, 01777};
  WriteFile(base_ + "/cf.root", ConfigBytes(rootDir_ + "/"));
  chmod((base_ + "/cf.root").c_str(), 0644);
  const std::map<std::string, std::string> values = {
      {"%T", target_}, {"%D", rootDir_}, {"%A", rootArea_}, {"%C", base_ + "/cf.root"}};
  int planted = 0, refusedInRootsHome = 0, cell = 0;
  for (bool ownersHome : {true, false}) {
    for (const Planter& planter : planters) {
      if (!ownersHome && planter.who == 0) continue;  // root's home: root is its owner
      for (mode_t mode : modes) {
        for (const Plant& plant : kPlants) {
          for (int tool = 0; tool < 3; ++tool) {
            char modeText[8];
            std::snprintf(modeText, sizeof modeText, "%04o", static_cast<unsigned>(mode));
            std::string what = std::string(plant.what) + " by " + planter.what + " in " +
                               (ownersHome ? "its owner's" : "root's") + " home of mode " +
                               modeText + ", then root's " +
                               (tool == 0 ? "door" : tool == 1 ? "rebuild" : "remove 1");
            SCOPED_TRACE(what);
            std::string home = MakeHome(std::string("h") + std::to_string(cell++),
                                        ownersHome ? users->ownerUid : 0, mode);
            if (!Shell("cd " + Quoted(home) + " && " + users->As(UserOf(planter.who)) + " sh -c " +
                     Quoted(Filled(plant.command, values)) + " 2>/dev/null"))
              continue;  // this user may not plant here
            if (plant.rootAfter != nullptr) {
              ASSERT_TRUE(Shell("cd " + Quoted(home) + " && " + plant.rootAfter));
            }
            ++planted;
            int code = tool == 0 ? RootsDoor(home)
                       : tool == 1 ? RootsList(home, {"rebuild"})
                                   : RootsList(home, {"remove", "1"});
            EXPECT_NE(code, -1) << "root's tool did not end: " << lastErrors_;
            refusedInRootsHome += !ownersHome && code != 0;
            ExpectRootsFilesUntouched(what);
            if (HasFailure()) return;
            std::filesystem::remove_all(home);
          }
        }
      }
    }
  }
  EXPECT_GT(planted, 200) << "the table planted too little to mean much";
  EXPECT_GT(refusedInRootsHome, 0) << "in root's own home, only the link rule stands in the way";
}

}  // namespace

namespace {

// Every file below `dir` (links not followed), by path.
std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
  return files;
}

// A root-only file linked as the plain list: whoever links it, root's
// rebuild, remove and door show none of it on a screen.
TEST_F(RootPlants, ARootOnlyFileNeverReachesAScreen) {
  const std::string secret = rootArea_ + "/secret";
  WriteFile(secret, "ROOT SECRET LINE\r\n");
  chmod(secret.c_str(), 0600);
  struct Case {
    const char* what;
    bool ownersHome;
    int who;
    mode_t mode;
  } cases[] = {
      {"the owner's link in the owner's home", true, 0, 0755},
      {"a member's link in the owner's group-writable home", true, 1, 0775},
      {"another's link in the owner's open home", true, 2, 0777},
      {"a member's link in root's group-writable home", false, 1, 0775},
      {"another's link in root's open home", false, 2, 0777},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (int tool = 0; tool < 3; ++tool) {
      SCOPED_TRACE(std::string(c.what) + (tool == 0 ? ", the door" : tool == 1 ? ", rebuild" : ", remove 1"));
      std::string home =
          MakeHome(std::string("s") + std::to_string(n++), c.ownersHome ? users->ownerUid : 0, c.mode);
      ASSERT_TRUE(Shell("cd " + Quoted(home) + " && " + users->As(UserOf(c.who)) +
                        " ln -sfn " + Quoted(secret) + " dlroll.!ns"));
      int code = tool == 0 ? RootsDoor(home)
                 : tool == 1 ? RootsList(home, {"rebuild"})
                             : RootsList(home, {"remove", "1"});
      EXPECT_NE(code, -1);
      EXPECT_NE(code, 0) << "the link is refused, or the secret can't be read";
      for (const std::string& file : FilesBelow(home))
        EXPECT_EQ(ReadFile(file).find("ROOT SECRET"), std::string::npos) << file;
      EXPECT_EQ(ReadFile(secret), "ROOT SECRET LINE\r\n");
    }
  }
}

// Another user swaps the plain screen's name between a hard link of his
// own file and a link to root's file, a thousand times, while root's door
// runs two hundred times in root's home with a text directory anyone may
// write (0777: the sticky bit would keep him from renaming over root's
// screen): root's file is never written nor given away.
TEST_F(RootPlants, SwappingTheScreenWhileRootsDoorRunsGainsNothing) {
  std::string home = MakeHome("race", 0, 0755);
  std::string text = home + "/text/sub";
  chmod(text.c_str(), 0777);
  pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(getpwnam(users->other.c_str())->pw_gid) != 0 || setgroups(0, nullptr) != 0 ||
        setuid(users->otherUid) != 0 || chdir(text.c_str()) != 0)
      _exit(2);
    WriteFile("own", "his own screen\r\n");
    for (int swap = 0; swap < 1000; ++swap) {
      unlink("hard");
      unlink("soft");
      if (link("own", "hard") == 0) rename("hard", "logoff.asc");
      usleep(500);
      if (symlink(target_.c_str(), "soft") == 0) rename("soft", "logoff.asc");
      usleep(500);
    }
    _exit(0);
  }
  ASSERT_GT(swapper, 0);
  // Root's door runs 200 times, and on for as long as the swapping lasts.
  int runs = 0, ended = 0, refused = 0, status = 0;
  bool swapping = true;
  while (runs < 200 || swapping) {
    int code = RootsDoor(home);
    ++runs;
    ended += code != -1;
    refused += code == 5;
    struct stat st = {};
    ASSERT_EQ(lstat(target_.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 0u) << "root's file given away at run " << runs;
    ASSERT_EQ(ReadFile(target_), kRootBytes) << "root's file written at run " << runs;
    if (swapping && waitpid(swapper, &status, WNOHANG) == swapper) swapping = false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ended, runs);
  EXPECT_GT(refused, 0) << "no run met the planted link: the race did not happen";
  ExpectRootsFilesUntouched("after the race");
}

// A named pipe as either screen: nobody reading it gives 5 at once; a
// reader that takes nothing lets a write wait 5 s, then 101. Either way the
// tool ends within its bound and the nodes' lock is free again.
TEST_F(RootPlants, ANamedPipeAsAScreenHoldsNothingUp) {
  for (const char* screen : {"logoff.asc", "logoff.ans"}) {
    for (bool reader : {false, true}) {
      for (int tool = 0; tool < 2; ++tool) {
        SCOPED_TRACE(std::string(screen) + (reader ? " read by nobody's taking" : " unread") +
                     (tool == 0 ? ", the door" : ", rebuild"));
        // A list of 2,000 rows: more than the pipe holds.
        std::string home = MakeHome(std::string("p") + screen + (reader ? "r" : "u") +
                                        std::to_string(tool),
                                    users->ownerUid, 0755, 2000);
        std::string pipe = home + "/text/sub/" + screen;
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        ASSERT_EQ(chown(pipe.c_str(), users->ownerUid, users->gid), 0);
        int held = reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        auto start = std::chrono::steady_clock::now();
        int code = tool == 0 ? RootsDoor(home, 40000) : RootsList(home, {"rebuild"}, 40000);
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start).count();
        if (held >= 0) close(held);
        EXPECT_EQ(code, tool == 0 ? (reader ? 101 : 5) : 1) << lastErrors_;
        EXPECT_LE(seconds, reader ? 12 : 3);
        int lock = HoldListLock(home);
        EXPECT_GE(lock, 0) << "the nodes' lock is let go";
        if (lock >= 0) close(lock);
      }
    }
  }
}

}  // namespace

namespace {

// What the caller's side of `master` receives until `text` has come, or
// `ms` pass. Until the door opens the line, no process has its slave open:
// read(2) gives EIO then, and the wait goes on.
bool CallerSees(int master, const std::string& text, int ms) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got.find(text) != std::string::npos;
}

// Root starts the door on the owner's home with a caller's line that only
// root may open: the door opens it before it becomes the owner, and
// dialroll-door32 hands it to the door open.
TEST_F(RootPlants, ALineOnlyRootMayOpenStillReachesTheCaller) {
  for (bool throughDoor32 : {false, true}) {
    SCOPED_TRACE(throughDoor32 ? "dialroll-door32" : "the door");
    std::string home = MakeHome(throughDoor32 ? "line32" : "line", users->ownerUid, 0755);
    CallerRecord caller;
    caller.baud = 38400;
    WriteFile(home + "/pcedoor.da1", DoorInfoBytes(caller));
    PseudoTerminal pty = OpenPseudoTerminal();
    int master = pty.master;
    std::string line = pty.slaveName;
    ASSERT_EQ(chown(line.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(line.c_str(), 0600), 0);
    close(pty.slave);
    std::string drop = base_ + "/door32.sys";
    WriteFile(drop, "1\r\n0\r\n38400\r\nBBS\r\n17\r\nJane\r\nJane\r\n25\r\n40\r\n1\r\n1\r\n");
    DoorLaunch launch;
    if (throughDoor32) {
      launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
      launch.args = {"--home", home, drop, line};
    } else {
      launch.env["PCEXPRESS"] = home;
      launch.env["DIALROLL_COM1"] = line;
      launch.args = {"1"};
    }
    launch.env["DIALROLL_RUN_DIR"] = home + "/run";
    launch.workDir = base_;
    launch.remoteLine = false;
    launch.lineVariable = false;
    DoorProcess d = StartDoor(launch);
    EXPECT_TRUE(CallerSees(master, "ENTER BBS NAME", 10000));
    close(master);  // the caller hangs up
    EXPECT_NE(WaitForExit(d, 10000), -1) << d.errors;
    EXPECT_EQ(d.errors.find("cannot open caller line"), std::string::npos) << d.errors;
  }
}

}  // namespace

namespace {

// express.cf0 says where the screens go: a group member's in root's
// group-writable home is refused and its owner named; root's own and the
// home owner's are used.
TEST_F(RootPlants, ExpressCf0IsUsedOnlyFromTheUserRootOrTheHomesOwner) {
  struct Case {
    const char* what;
    bool ownersHome;
    int ownedBy;  // -1 root, else a planter as UserOf
    int code;
  } cases[] = {
      {"a group member's in root's home", false, 1, 5},
      {"another user's in root's home", false, 2, 5},
      {"root's in root's home", false, -1, 0},
      {"root's in the owner's home", true, -1, 0},
      {"the owner's in the owner's home", true, 0, 0},
      {"a group member's in the owner's home", true, 1, 5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string home = MakeHome("cf" + std::to_string(n++), c.ownersHome ? users->ownerUid : 0, 0775);
    uid_t owner = c.ownedBy < 0 ? 0 : getpwnam(UserOf(c.ownedBy).c_str())->pw_uid;
    ASSERT_EQ(chown((home + "/express.cf0").c_str(), owner, users->gid), 0);
    chmod((home + "/express.cf0").c_str(), 0664);
    EXPECT_EQ(RootsDoor(home), c.code) << lastErrors_;
    if (c.code != 0) {
      EXPECT_NE(lastErrors_.find("express.cf0: it belongs to " + UserOf(c.ownedBy)),
                std::string::npos)
          << lastErrors_;
    }
  }
}

}  // namespace

namespace {

// The drop file that root's dialroll-door32 reads may lie in the home: a
// link the home's owner put there in its place is not followed, and
// nothing of root's file reaches the door information.
TEST_F(RootPlants, ADropFileTheOwnerLinkedToRootsFileIsNotRead) {
  std::string home = MakeHome("drop", users->ownerUid, 0755);
  const std::string secret = rootArea_ + "/secret.sys";
  WriteFile(secret, "1\r\n0\r\n38400\r\nBBS\r\n17\r\nROOTSECRET\r\nROOTSECRET\r\n25\r\n40\r\n1\r\n1\r\n");
  chmod(secret.c_str(), 0600);
  ASSERT_TRUE(Shell("cd " + Quoted(home) + " && " + users->As(users->owner) + " ln -s " +
                    Quoted(secret) + " door32.sys"));
  DoorLaunch launch;
  launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
  launch.args = {"--home", home, home + "/door32.sys", "fd:0"};
  launch.env["DIALROLL_RUN_DIR"] = home + "/run";
  launch.workDir = base_;
  launch.remoteLine = false;
  launch.lineVariable = false;
  DoorProcess d = StartDoor(launch);
  EXPECT_EQ(WaitForExit(d, 10000), 1);
  EXPECT_NE(d.errors.find("a symbolic link another user may have planted"), std::string::npos)
      << d.errors;
  for (const std::string& file : FilesBelow(home))
    EXPECT_EQ(ReadFile(file).find("ROOTSECRET"), std::string::npos) << file;
}

}  // namespace

namespace {

// dialroll-door32 --explain --nodes looks at the nodes' lock files in the
// home without creating any: a directory of the home's path that a group
// member replaced by a link to root's own directory is not followed, and
// root's lock file there is not taken for a node's.
TEST_F(RootPlants, TheNodesLookFollowsNoPlantedLinkToRootsLockFiles) {
  std::string home = MakeHome("peek", users->ownerUid, 0775);
  WriteFile(rootArea_ + "/pcedoor.lk1", "");
  chmod((rootArea_ + "/pcedoor.lk1").c_str(), 0600);
  ASSERT_TRUE(Shell("cd " + Quoted(home) + " && " + users->As(UserOf(1)) + " ln -s " +
                    Quoted(rootArea_) + " inner"));
  WriteFile(base_ + "/door32.sys",
            "1\r\n0\r\n38400\r\nBBS\r\n17\r\nA CALLER\r\nA CALLER\r\n25\r\n40\r\n1\r\n1\r\n");
  DoorLaunch launch;
  launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-door32";
  launch.args = {"--home", home + "/inner", "--explain", "--nodes", "1-2",
                 base_ + "/door32.sys", "fd:0"};
  launch.env["DIALROLL_RUN_DIR"] = home + "/run";
  launch.workDir = base_;
  launch.remoteLine = false;
  launch.lineVariable = false;
  DoorProcess d = StartDoor(launch);
  EXPECT_EQ(WaitForExit(d, 10000), 1) << d.screen;
  EXPECT_NE(d.errors.find("a symbolic link another user may have planted"), std::string::npos)
      << d.errors;
  EXPECT_EQ(d.screen.find("node:"), std::string::npos) << d.screen;
}

}  // namespace
