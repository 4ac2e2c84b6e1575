// The lists stay in step whatever happens to a door: a SIGKILL or SIGTERM
// at any system call of its rebuild, another user's lock on a list, a link
// another user planted, nodes of two users sharing the lists.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "e2e/list_tool.h"
#include "e2e/sample_home.h"
#include "e2e/strace_calls.h"

namespace {

constexpr uid_t kNobody = 65534;

// Empty when the two lists are in step (as many rows, each ANSI row's text
// its plain row), else what is wrong.
std::string OutOfStep(const SampleHome& s) {
  return RowsOutOfStep(RowsOfFile(s.home.dir + "/dlroll.!sc"), RowsOfFile(s.home.dir + "/dlroll.!ns"));
}

// Runs the door as stress.sh does, with the caller's keys on standard input
// from a file (the same system calls on every run), through `through`
// (e.g. strace) when given. Gives the wait status.
int RunDoor(const SampleHome& s, const std::string& name,
            const std::vector<std::string>& through = {}) {
  std::string input = s.home.dir + "/input";
  WriteFile(input, name + "\r1\rGROUP\r");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(s.home.dir.c_str()) != 0) _exit(126);
    std::vector<std::string> args = through;
    args.push_back(DIALROLL_BINARY);
    args.push_back("1");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string home = "PCEXPRESS=" + s.home.dir;
    std::string run = "DIALROLL_RUN_DIR=" + s.home.dir + "/run";
    // A sanitizer's leak check can't run in a traced process: it would end
    // a door that did its work with an error of its own.
    std::string leaks = through.empty() ? "" : "ASAN_OPTIONS=detect_leaks=0";
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), home.data(), run.data(),
                    leaks.empty() ? nullptr : leaks.data(), nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(input.c_str());
  return status;
}

// The system calls of a door's run from the opening of the nodes' lock to
// its end.
std::vector<Call> RebuildCalls(const SampleHome& s) {
  std::string trace = s.home.dir + "/trace";
  RunDoor(s, "TRACED", {"/usr/bin/strace", "-qq", "-o", trace});
  std::string text = ReadFile(trace);
  unlink(trace.c_str());
  return CallsFrom(text, "dlroll.lck\"");
}

// The plain list ends in a Ctrl-Z tail longer than a row: its append
// writes over it and cuts it afterwards.
void PutLists(const SampleHome& s) { PutTwoRowLists(s, "\x1a" + std::string(99, 'z')); }

// The names in a directory, one a line.
std::string Listing(const std::string& dir) {
  std::string names;
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> sorted;
    while (dirent* e = readdir(d)) sorted.push_back(e->d_name);
    closedir(d);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) names += name + "\n";
  }
  return names;
}

// Two node users of one group share the lists: the lock and the journal
// one of them left are the other's to use.
TEST(ListsInStep, NodesOfTwoUsersOfTheListsGroupShareTheLockAndTheJournal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run doors as two other users";
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  constexpr gid_t kGroup = 12345;
  SampleHome s(0);
  PutLists(s);
  for (const std::string& dir : {s.home.dir, s.home.textDir}) {
    ASSERT_EQ(chown(dir.c_str(), 0, kGroup), 0);
    chmod(dir.c_str(), 0775);
  }
  for (const char* name : {"dlroll.!sc", "dlroll.!ns", "express.cf0", "pcedoor.da1"}) {
    std::string path = s.home.dir + "/" + name;
    ASSERT_EQ(chown(path.c_str(), 0, kGroup), 0);
    chmod(path.c_str(), 0664);
  }
  auto as = [&](int uid) {
    return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(kGroup), "--clear-groups"};
  };
  mode_t old = umask(002);
  // The first node's door is killed once its record is written, before
  // either list changes.
  std::vector<std::string> first = as(1001);
  for (const char* a : {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                        "inject=fdatasync:signal=KILL:when=1"})
    first.push_back(a);
  int killed = RunDoor(s, "FIRST", first);
  EXPECT_TRUE(FileThere(s.home.dir + "/dlroll.jnl"));
  int second = RunDoor(s, "SECOND", as(1002));
  umask(old);
  EXPECT_TRUE(WIFSIGNALED(killed)) << killed;
  ASSERT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second;
  struct stat lock;
  ASSERT_EQ(stat((s.home.dir + "/dlroll.lck").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, 1001u);
  EXPECT_EQ(lock.st_gid, kGroup);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
  EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
  EXPECT_EQ(OutOfStep(s), "");
  std::vector<std::string> plain = RowsOfFile(s.home.dir + "/dlroll.!sc");
  EXPECT_EQ(CountOf(plain, "FIRST"), 0);
  EXPECT_EQ(CountOf(plain, "SECOND"), 1);
}

// The door's run with `signal` sent at one system call of its rebuild,
// then the next door's: both lists must be in step, the next door's row in
// both, no row twice. Gives the first door's wait status.
int SignalAtThenNextDoor(const Call& c, const char* signal) {
  SampleHome s(0);
  PutLists(s);
  int status = RunDoor(s, "SIGNALLED", {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                                         "inject=" + c.name + ":signal=" + signal +
                                             ":when=" + std::to_string(c.number)});
  int next = RunDoor(s, "NEXT");
  EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_EQ(OutOfStep(s), "");
  std::vector<std::string> plain = RowsOfFile(s.home.dir + "/dlroll.!sc");
  EXPECT_EQ(CountOf(plain, "NEXT"), 1);
  // A door that ended with 0 added its row, one that hung up (exit 1)
  // added nothing; a killed one, once or not.
  if (WIFEXITED(status)) {
    EXPECT_EQ(CountOf(plain, "SIGNALLED"), WEXITSTATUS(status) == 0 ? 1 : 0);
  }
  EXPECT_LE(CountOf(plain, "SIGNALLED"), 1);
  EXPECT_EQ(CountOf(plain, "ONE") + CountOf(plain, "TWO"), 2);
  EXPECT_EQ(plain.empty() ? "" : plain.back().substr(0, 6), "| NEXT");
  // The screen built last shows the lists as they are.
  std::vector<std::string> screen = RowsOfFile(s.home.textDir + "/logoff.asc");
  EXPECT_EQ(screen.size(), plain.size() + 6);
  if (screen.size() == plain.size() + 6) {
    EXPECT_EQ(std::vector<std::string>(screen.begin() + 4, screen.end() - 2), plain);
  }
  EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
  EXPECT_EQ(Listing(s.home.textDir), ".\n..\nlogoff.ans\nlogoff.asc\n");
  return status;
}

// SIGKILL at each system call from the opening of the nodes' lock on; and
// SIGTERM there, which the door takes only once its rows are written (it
// ends with 0). The calls are counted in a run of their own: where the
// count differs in a later run (a sanitizer's build maps memory as it
// goes), a signal may come before the lock, and SIGTERM then ends the door
// as a lost carrier does (exit 1, nothing changed).
TEST(ListsInStep, KillOrTermAtAnySystemCallOfTheRebuildLeavesTheListsInStep) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  SampleHome traced(0);
  PutLists(traced);
  std::vector<Call> calls = RebuildCalls(traced);
  ASSERT_GT(calls.size(), 20u) << "the trace shows no rebuild";
  // Every call while there are few; a spread sample beyond, so that the
  // sweep stays within a minute on a slow machine.
  constexpr size_t kMostRuns = 150;
  int killed = 0, finished = 0;
  const std::vector<Call> sample = SpreadSample(calls, kMostRuns);
  for (const Call& c : sample) {
    SCOPED_TRACE("signal at " + c.name + " #" + std::to_string(c.number));
    int status = SignalAtThenNextDoor(c, "KILL");
    killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    status = SignalAtThenNextDoor(c, "TERM");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "SIGTERM: " << status;
    finished += WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  EXPECT_GT(killed, 0) << "no injection killed the door";
  EXPECT_GT(finished, 0) << "no door given SIGTERM in its rebuild finished it";
  std::printf("killed %d doors at %zu of the rebuild's %zu system calls; %d given "
              "SIGTERM there finished\n",
              killed, sample.size(), calls.size(), finished);
}

// A process holds a read lock on both lists and on nothing else; as
// another user when the test runs as root, who may read the lists.
class ListReader {
 public:
  explicit ListReader(const SampleHome& s) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(1);
      for (const char* name : {"/dlroll.!sc", "/dlroll.!ns"}) {
        int fd = open((s.home.dir + name).c_str(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) _exit(2);
      }
      (void)!write(ready[1], "r", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    locked_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~ListReader() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(ListsInStep, AnotherUsersReadLockOnTheListsHoldsNothingUp) {
  SampleHome s(0);
  PutLists(s);
  for (const char* name : {"/dlroll.!sc", "/dlroll.!ns"})
    chmod((s.home.dir + name).c_str(), 0644);
  chmod(s.home.dir.c_str(), 0755);
  ListReader reader(s);
  ASSERT_TRUE(reader.locked());
  auto start = std::chrono::steady_clock::now();
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "Night Owl\r555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d, 20000), 0) << d.screen;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(CountOf(RowsOfFile(s.home.dir + "/dlroll.!ns"), "Night Owl"), 1);
}

TEST(ListsInStep, LockFileGivesOthersNoPermission) {
  struct Case {
    const char* what;
    mode_t listMode;
    mode_t umask;
    mode_t lockMode;
  } cases[] = {
      {"a list of one user", 0644, 022, 0600},
      {"a list a group shares", 0664, 022, 0660},
      {"a group's list, a door with a tight umask", 0664, 077, 0660},
      {"a list anyone may write", 0666, 000, 0660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    PutLists(s);
    chmod((s.home.dir + "/dlroll.!sc").c_str(), c.listMode);
    mode_t old = umask(c.umask);
    DoorProcess d = StartDoor(s.launch);
    umask(old);
    SendFromKeyboard(d, "Night Owl\r555-0100\rHamburg\r");
    ASSERT_EQ(WaitForExit(d, 20000), 0) << d.screen;
    struct stat st;
    ASSERT_EQ(lstat((s.home.dir + "/dlroll.lck").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.lockMode);
    EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
  }
}

// Runs a shell command as the user nobody; false when it can't.
bool AsNobody(const std::string& command) {
  std::string line = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups "
                     "/bin/sh -c '" + command + "'";
  return std::system(line.c_str()) == 0;
}

TEST(ListsInStep, LinkPlantedByAnotherUserIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
  struct Case {
    const char* what;
    const char* dir;   // "" for the home, else the text directory
    const char* name;
  } cases[] = {
      {"the plain screen", "text", "logoff.asc"},
      {"the ANSI screen", "text", "logoff.ans"},
      {"the ANSI list", "", "dlroll.!ns"},
      {"the nodes' lock", "", "dlroll.lck"},
      {"the BBS configuration", "", "express.cf0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    PutLists(s);
    chmod(s.home.dir.c_str(), 0777);
    chmod(s.home.textDir.c_str(), 0777);
    std::string dir = *c.dir ? s.home.textDir : s.home.dir;
    std::string link = dir + "/" + c.name;
    std::string target = s.home.dir + "/target";
    WriteFile(target, "root's own file\n");
    chmod(target.c_str(), 0644);
    unlink(link.c_str());
    ASSERT_TRUE(AsNobody("ln -s " + target + " " + link)) << "setpriv or ln failed";
    std::string plain = ReadFile(s.home.dir + "/dlroll.!sc");
    std::string ansi = ReadFile(s.home.dir + "/dlroll.!ns");
    std::string screens = Listing(s.home.textDir);

    DoorProcess d = StartDoor(s.launch);
    SendFromKeyboard(d, "Night Owl\r555-0100\rHamburg\r");
    EXPECT_EQ(WaitForExit(d, 20000), 5) << d.screen;
    EXPECT_NE(d.screen.find("Runtime error 005 at 0001:"), std::string::npos);
    EXPECT_EQ(ReadFile(target), "root's own file\n");
    EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"), plain);
    EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!ns"), ansi);
    EXPECT_EQ(Listing(s.home.textDir), screens);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

}  // namespace
