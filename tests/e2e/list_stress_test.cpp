// dialroll-list remove while doors add entries: 16 nodes add one entry after
// another while the sysop takes 100 entries out, one at a time. Every row a
// door added is there once, every row taken out is gone, the rows that
// remain keep their order, and both lists and both screens are in step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>

#include "e2e/list_tool.h"
#include "e2e/sample_home.h"

namespace {

constexpr int kNodes = 16;
constexpr int kRemoves = 100;
constexpr int kFirstRows = 120;

std::string NameOf(const std::string& plainRow) {
  std::string name = plainRow.substr(2, 27);
  return name.erase(name.find_last_not_of(' ') + 1);
}

std::vector<std::string> RowsWithoutEnds(const std::string& list) {
  std::vector<std::string> rows;
  for (std::string line : CrLfLines(list)) rows.push_back(line.substr(0, line.size() - 2));
  return rows;
}

// Where node `node` writes down what its doors did: beside the home.
std::string NodeResults(const SampleHome& s, int node) {
  return s.home.dir + "-node" + std::to_string(node);
}

// One node: doors one after another, until `stop` is there or time is up.
// Writes "added NAME" for each row added, a line of what went wrong for a
// door that failed.
int RunNode(const SampleHome& s, int node, const std::string& stop,
            std::chrono::steady_clock::time_point deadline) {
  std::string log;
  for (int k = 0; !FileThere(stop) && std::chrono::steady_clock::now() < deadline; ++k) {
    std::string name = "Node " + std::to_string(node) + " #" + std::to_string(k);
    DoorProcess d = StartDoor(s.launch);
    SendFromKeyboard(d, name + "\r555\rHere\r");
    int code = WaitForExit(d, 60000);
    if (code == 0) {
      log += "added " + name + "\r\n";
    } else {
      log += name + ": exit " + std::to_string(code) + ", " + d.errors + "\r\n";
    }
  }
  WriteFile(NodeResults(s, node), log);
  return 0;
}

TEST(ListStress, RemovesWhileSixteenDoorsAddLoseNothing) {
  SampleHome s(0);
  std::string plain, ansi;
  std::vector<std::string> order;  // every name in the order it went in
  for (int i = 0; i < kFirstRows; ++i) {
    std::string name = "First " + std::to_string(i);
    plain += PlainRowOf(name, "1", "2") + "\r\n";
    ansi += AnsiRowOf(name, "1", "2") + "\r\n";
    order.push_back(name);
  }
  WriteFile(s.home.dir + "/dlroll.!sc", plain);
  WriteFile(s.home.dir + "/dlroll.!ns", ansi);

  // The nodes are processes of their own, each starting one door after
  // another (no process here forks while another thread runs), and each
  // writes down the rows its doors added, until the stop file is there.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::string stop = s.home.dir + "-stop";
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // no node outlives a failed test run
      _exit(RunNode(s, node, stop, deadline));
    }
    nodes.push_back(pid);
  }
  std::mt19937 random(17);
  std::set<std::string> removed;
  for (int i = 0; i < kRemoves && std::chrono::steady_clock::now() < deadline; ++i) {
    Ran shown = RunList(s, {"show"});
    long count = std::count(shown.out.begin(), shown.out.end(), '\n');
    EXPECT_EQ(shown.code, 0) << shown.err;
    if (shown.code != 0 || count == 0) break;
    long number = 1 + static_cast<long>(random() % count);
    Ran r = RunList(s, {"remove", std::to_string(number)});
    std::string prefix = "removed " + std::to_string(number) + ": ";
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(prefix)) << r.out;
    if (r.code != 0 || !r.out.starts_with(prefix)) break;
    std::string name = r.out.substr(prefix.size(), r.out.find(" | ") - prefix.size());
    EXPECT_TRUE(removed.insert(name).second) << name << " taken out twice";
  }
  WriteFile(stop, "");
  for (pid_t pid : nodes) waitpid(pid, nullptr, 0);
  unlink(stop.c_str());
  EXPECT_EQ(removed.size(), static_cast<size_t>(kRemoves)) << "not done in time";
  std::vector<std::vector<std::string>> addedBy(kNodes);  // each node's rows, in order
  for (int node = 0; node < kNodes; ++node) {
    std::string results = NodeResults(s, node);
    for (std::string line : CrLfLines(ReadFile(results))) {
      line.resize(line.size() - 2);
      if (line.starts_with("added ")) {
        addedBy[node].push_back(line.substr(6));
      } else {
        ADD_FAILURE() << line;
      }
    }
    unlink(results.c_str());
  }

  std::vector<std::string> rows = RowsWithoutEnds(s.File("dlroll.!sc"));
  std::map<std::string, size_t> at;  // each name's place in the list
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(at.emplace(NameOf(rows[i]), i).second) << rows[i] << " is there twice";
  }
  size_t added = 0;
  for (const auto& mine : addedBy) {
    added += mine.size();
    order.insert(order.end(), mine.begin(), mine.end());
  }
  EXPECT_EQ(rows.size(), kFirstRows + added - removed.size());
  for (const std::string& name : order) {
    EXPECT_EQ(at.count(name), removed.count(name) ? 0u : 1u) << name;
  }
  // The first rows and each node's rows stand in the order they went in.
  auto inOrder = [&](const std::vector<std::string>& names) {
    long last = -1;
    for (const std::string& name : names) {
      if (!at.count(name)) continue;
      EXPECT_GT(static_cast<long>(at[name]), last) << name << " out of order";
      last = static_cast<long>(at[name]);
    }
  };
  inOrder(std::vector<std::string>(order.begin(), order.begin() + kFirstRows));
  for (const auto& mine : addedBy) inOrder(mine);

  Ran check = RunList(s, {"check"});
  EXPECT_EQ(check.code, 0) << check.out;
  std::vector<std::string> screen = RowsWithoutEnds(ReadFile(s.home.textDir + "/logoff.asc"));
  ASSERT_EQ(screen.size(), rows.size() + 6);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), screen.begin() + 4));
  std::vector<std::string> ansiRows = RowsWithoutEnds(s.File("dlroll.!ns"));
  std::vector<std::string> ansiScreen =
      RowsWithoutEnds(ReadFile(s.home.textDir + "/logoff.ans"));
  ASSERT_EQ(ansiScreen.size(), ansiRows.size() + 6);
  EXPECT_TRUE(std::equal(ansiRows.begin(), ansiRows.end(), ansiScreen.begin() + 4));
}

}  // namespace
