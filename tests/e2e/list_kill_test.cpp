// dialroll-list remove killed (SIGKILL) at any system call from the taking
// of the nodes' lock on: the next door finds both lists in step, with the
// entry either gone from both or in both, its own row once, the screens it
// built showing the lists, and no file left of the killed removal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "e2e/list_tool.h"
#include "e2e/sample_home.h"
#include "e2e/strace_calls.h"

namespace {

// Runs `args` in the home with `input` on standard input and nothing
// shown; gives the wait status.
int RunQuietly(const SampleHome& s, std::vector<std::string> args, const std::string& input) {
  std::string inputFile = s.home.dir + "/input";
  WriteFile(inputFile, input);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(inputFile.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(s.home.dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string home = "PCEXPRESS=" + s.home.dir;
    std::string run = "DIALROLL_RUN_DIR=" + s.home.dir + "/run";
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), home.data(), run.data(), nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(inputFile.c_str());
  return status;
}

const std::string kList = std::string(DIALROLL_BIN_DIR) + "/dialroll-list";

std::vector<std::string> Traced(const std::vector<std::string>& through) {
  std::vector<std::string> args = through;
  args.insert(args.end(), {kList, "remove", "2"});
  return args;
}

// The system calls of a removal from the opening of the nodes' lock on.
std::vector<Call> RemovalCalls(const SampleHome& s) {
  std::string trace = s.home.dir + "/trace";
  RunQuietly(s, Traced({"/usr/bin/strace", "-qq", "-o", trace}), "");
  std::string text = ReadFile(trace);
  unlink(trace.c_str());
  return CallsFrom(text, "dlroll.lck\"");
}

const char* kNames[] = {"ONE", "TWO", "THREE"};

void PutHome(const SampleHome& s) {
  std::string plain, ansi;
  for (const char* n : kNames) {
    plain += PlainRowOf(n, "1", "GROUP") + "\r\n";
    ansi += AnsiRowOf(n, "1", "GROUP") + "\r\n";
  }
  WriteFile(s.home.dir + "/dlroll.!sc", plain + "\x1a" + std::string(40, 'z'));
  WriteFile(s.home.dir + "/dlroll.!ns", ansi);
  RunQuietly(s, {kList, "rebuild"}, "");
}

// The names in a directory, but the console's run directory that a door
// makes.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "run") names.insert(e->d_name);
  closedir(d);
  return names;
}

TEST(ListKill, KilledRemovalLeavesTheListsInStepForTheNextDoor) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  SampleHome traced(0);
  PutHome(traced);
  std::vector<Call> calls = RemovalCalls(traced);
  ASSERT_GT(calls.size(), 20u) << "the trace shows no removal";
  constexpr size_t kMostRuns = 120;
  int killed = 0, removed = 0;
  const std::vector<Call> sample = SpreadSample(calls, kMostRuns);
  for (const Call& c : sample) {
    SCOPED_TRACE("killed at " + c.name + " #" + std::to_string(c.number));
    SampleHome s(0);
    PutHome(s);
    std::set<std::string> homeNames = Names(s.home.dir), textNames = Names(s.home.textDir);
    int status = RunQuietly(s, Traced({"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                                       "inject=" + c.name + ":signal=KILL:when=" +
                                           std::to_string(c.number)}),
                            "");
    killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    int next = RunQuietly(s, {DIALROLL_BINARY, "1"}, "NEXT\r1\rGROUP\r");
    ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
    Ran check = RunList(s, {"check"});
    EXPECT_EQ(check.code, 0) << check.out;

    std::vector<std::string> rows;
    for (const std::string& line : CrLfLines(s.File("dlroll.!sc"))) {
      if (line.find('\x1a') != std::string::npos) break;
      rows.push_back(line);
    }
    std::string expected;
    bool gone = rows.size() == 3;
    removed += gone;
    for (const char* n : kNames)
      if (!gone || std::string(n) != "TWO") expected += PlainRowOf(n, "1", "GROUP") + "\r\n";
    expected += PlainRowOf("NEXT", "1", "GROUP") + "\r\n";
    std::string plainRows;
    for (const std::string& r : rows) plainRows += r;
    EXPECT_EQ(plainRows, expected);
    std::string screen = ReadFile(s.home.textDir + "/logoff.asc");
    EXPECT_EQ(LinesWithout(screen, {1, 2, 3, 4}, 0).substr(0, expected.size()), expected);
    EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
    EXPECT_EQ(Names(s.home.dir), homeNames);
    EXPECT_EQ(Names(s.home.textDir), textNames);
  }
  EXPECT_GT(killed, 0) << "no injection killed the removal";
  EXPECT_GT(removed, 0) << "no removal went through";
  std::printf("killed %d removals at %zu of their %zu system calls; %d had gone through\n",
              killed, sample.size(), calls.size(), removed);
}

}  // namespace
