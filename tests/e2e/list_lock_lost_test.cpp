// A lock lost without its holder knowing (a machine cut off longer than a
// network file system's own time-out, whose lock went to another node):
// the door, stopped inside the lock, finds another generation in
// dlroll.lck before its next step, stops with 5 and changes nothing more;
// the next door puts the lists in step from the journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/home_snapshot.h"
#include "e2e/list_tool.h"
#include "e2e/sample_home.h"
#include "e2e/strace_calls.h"

namespace {

// A Ctrl-Z tail longer than a row: the append's end is cut last.
void PutLists(const SampleHome& s) { PutTwoRowLists(s, "\x1a" + std::string(99, 'z')); }

// The writer stopped inside the lock: a door adding an entry, or
// dialroll-list taking one out.
enum class Writer { Door, Removal };

// A door adding `name` (or the removal of entry 1), through strace
// (`through`), its standard error in `errors`; gives strace's process id.
pid_t StartDoorThrough(const SampleHome& s, const std::string& name,
                       const std::vector<std::string>& through, const std::string& errors,
                       Writer writer = Writer::Door) {
  std::string input = s.home.dir + ".input-" + name;
  WriteFile(input, name + "\r1\rGROUP\r");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (chdir(s.home.dir.c_str()) != 0) _exit(126);
    std::vector<std::string> args = through;
    if (writer == Writer::Door) {
      args.push_back(DIALROLL_BINARY);
      args.push_back("1");
    } else {
      args.push_back(std::string(DIALROLL_BIN_DIR) + "/dialroll-list");
      args.push_back("remove");
      args.push_back("1");
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string home = "PCEXPRESS=" + s.home.dir;
    std::string run = "DIALROLL_RUN_DIR=" + s.home.dir + "/run";
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), home.data(), run.data(),
                    const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  return pid;
}

// The files a run put beside the home.
void RemoveBeside(const SampleHome& s) {
  for (const char* name : {".input-TRACED", ".input-STOPPED", ".input-NEXT"})
    unlink((s.home.dir + name).c_str());
}

int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The system call just before each time the door reads the lock file's
// generation again (every pread64 of it after the first, which reads the
// number to count on from): a signal injected there stops the door once
// that call returns, right before the look.
std::vector<Call> CallsBeforeChecks(const SampleHome& s, Writer writer) {
  std::string trace = s.home.dir + "/trace";
  std::string errors = s.home.dir + "/errors";
  WaitStatus(StartDoorThrough(s, "TRACED", {"/usr/bin/strace", "-qq", "-y", "-o", trace},
                              errors, writer));
  std::istringstream lines(ReadFile(trace));
  std::map<std::string, int> seen;
  std::vector<Call> before;
  Call last;
  bool first = true;
  for (std::string line; std::getline(lines, line);) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
      continue;
    Call c{line.substr(0, paren), 0};
    c.number = ++seen[c.name];
    if (c.name == "pread64" && line.find("dlroll.lck>") != std::string::npos) {
      if (!first) before.push_back(last);
      first = false;
    }
    last = c;
  }
  unlink(trace.c_str());
  unlink(errors.c_str());
  RemoveBeside(s);
  return before;
}

// The process id of strace's one child, the door.
pid_t TraceeOf(pid_t strace) {
  std::string children = ReadFile("/proc/" + std::to_string(strace) + "/task/" +
                                  std::to_string(strace) + "/children");
  return static_cast<pid_t>(std::atoi(children.c_str()));
}

bool WaitForText(const std::string& file, const std::string& text, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (ReadFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Another node's generation over this one's, as a node given the lock
// writes it.
void WriteOtherGeneration(const std::string& lockFile) {
  std::string now = ReadFile(lockFile);
  std::string other = "999999 othermachine.4242.0";
  other.resize(now.size() > 1 ? now.size() - 1 : other.size(), ' ');
  int fd = open(lockFile.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, (other + "\n").data(), other.size() + 1, 0),
            static_cast<ssize_t>(other.size() + 1));
  close(fd);
}

// Stopped right before each look at the generation, another node's number
// written meanwhile, let go: the writer ends with 5 and the words, nothing
// in the home changed after the stop, and the next door puts the lists in
// step from the journal.
void StopInsideTheLockAtEachStep(Writer writer) {
  std::vector<Call> checks;
  {
    SampleHome s(0);
    PutLists(s);
    checks = CallsBeforeChecks(s, writer);
  }
  // The journal, both lists, both screens, the tail's cut, the journal's
  // removal: one look before each.
  ASSERT_GE(checks.size(), writer == Writer::Door ? 6u : 5u);
  for (const Call& check : checks) {
    SCOPED_TRACE("stopped after " + check.name + " #" + std::to_string(check.number));
    SampleHome s(0);
    PutLists(s);
    // Beside the home, not in it: the snapshots compare the home.
    std::string trace = s.home.dir + ".trace", errors = s.home.dir + ".errors";
    pid_t strace = StartDoorThrough(
        s, "STOPPED",
        {"/usr/bin/strace", "-qq", "-o", trace, "-e", "trace=" + check.name, "-e",
         "inject=" + check.name + ":signal=STOP:when=" + std::to_string(check.number)},
        errors, writer);
    ASSERT_TRUE(WaitForText(trace, "stopped by SIGSTOP", 20000)) << ReadFile(trace);
    pid_t door = TraceeOf(strace);
    ASSERT_GT(door, 0);
    HomeSnapshot atStop = SnapshotOf(s.home);
    WriteOtherGeneration(s.home.dir + "/dlroll.lck");
    kill(door, SIGCONT);
    int status = WaitStatus(strace);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_NE(ReadFile(errors).find("the nodes' lock was lost to another node"),
              std::string::npos)
        << ReadFile(errors);
    unlink(trace.c_str());
    unlink(errors.c_str());
    EXPECT_TRUE(SnapshotOf(s.home) == atStop) << "a file changed after the lock was lost";
    // The next holder finishes or takes back what the journal says.
    std::string next = s.home.dir + ".next-errors";
    int nextStatus = WaitStatus(StartDoorThrough(s, "NEXT", {}, next));
    EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << ReadFile(next);
    unlink(next.c_str());
    std::vector<std::string> plain = RowsOfFile(s.home.dir + "/dlroll.!sc");
    std::vector<std::string> ansi = RowsOfFile(s.home.dir + "/dlroll.!ns");
    EXPECT_EQ(plain.size(), ansi.size());
    EXPECT_EQ(CountOf(plain, "NEXT"), 1);
    EXPECT_EQ(CountOf(ansi, "NEXT"), 1);
    EXPECT_EQ(CountOf(plain, "STOPPED"), CountOf(ansi, "STOPPED"));
    EXPECT_LE(CountOf(plain, "STOPPED"), 1);
    // A removal of entry 1 is in both lists or in neither.
    EXPECT_EQ(CountOf(plain, "ONE"), CountOf(ansi, "ONE"));
    EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
    std::vector<std::string> screen = RowsOfFile(s.home.textDir + "/logoff.asc");
    EXPECT_EQ(screen.size(), plain.size() + 6);
    RemoveBeside(s);
  }
}

TEST(ListLockLost, DoorStoppedInsideTheLockChangesNothingOnceAnotherNodeTookIt) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  StopInsideTheLockAtEachStep(Writer::Door);
}

TEST(ListLockLost, RemovalStoppedInsideTheLockChangesNothingOnceAnotherNodeTookIt) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  StopInsideTheLockAtEachStep(Writer::Removal);
}

}  // namespace
