// dialroll-list remove while doors add entries: 16 nodes add one entry after
// another while the sysop takes 100 entries out, one at a time. Every row a
// door added is there once, every row taken out is gone, the rows that
// remain keep their order, and both lists and both screens are in step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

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

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::atomic<bool> removesDone = false;
  std::mutex seen;
  std::vector<std::vector<std::string>> addedBy(kNodes);  // each node's rows, in order
  std::vector<std::string> failedDoors;
  std::vector<std::thread> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.emplace_back([&, node] {
      for (int k = 0; !removesDone && std::chrono::steady_clock::now() < deadline; ++k) {
        std::string name = "Node " + std::to_string(node) + " #" + std::to_string(k);
        DoorProcess d = StartDoor(s.launch);
        SendFromKeyboard(d, name + "\r555\rHere\r");
        int code = WaitForExit(d, 60000);
        std::lock_guard<std::mutex> hold(seen);
        if (code == 0) {
          addedBy[node].push_back(name);
        } else {
          failedDoors.push_back(name + ": exit " + std::to_string(code) + ", " + d.errors +
                                d.screen.substr(d.screen.size() > 200 ? d.screen.size() - 200 : 0));
        }
      }
    });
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
  removesDone = true;
  for (std::thread& t : nodes) t.join();
  EXPECT_EQ(removed.size(), static_cast<size_t>(kRemoves)) << "not done in time";
  for (const std::string& failed : failedDoors) ADD_FAILURE() << failed;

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
