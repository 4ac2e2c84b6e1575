// Several nodes adding at once to one BBS home keep each other's rows.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "e2e/sample_home.h"

namespace {

// Only lines closed by CR LF count: "a\r\nb" gives just "a", so a row cut short at the end of a
// file shows up as a missing one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  return lines;
}

// The board name in a plain or an ANSI row ("NODE-n").
std::string NodeOf(const std::string& row) {
  // The name ends at the first space after it, so "| NODE-7   |" gives "NODE-7".
  size_t at = row.find("NODE-");
  return at == std::string::npos ? "" : row.substr(at, row.find(' ', at) - at);
}

std::vector<std::string> Nodes(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (const std::string& r : rows) names.push_back(NodeOf(r));
  return names;
}

// All eight doors are running before the first key is typed, so their additions overlap. Each
// round ends before the next begins, and round * 8 + i names every row differently: door 5 of
// round 2 adds NODE-21.
TEST(Nodes, DoorsAddingAtOnceLoseNoRowAndKeepOneOrder) {
  constexpr int kDoors = 8;
  SampleHome s(0);
  for (int round = 0; round < 3; ++round) {
    std::vector<DoorProcess> doors;
    for (int i = 0; i < kDoors; ++i) doors.push_back(StartDoor(s.launch));
    for (int i = 0; i < kDoors; ++i) {
      std::string node = std::to_string(round * kDoors + i);
      SendFromKeyboard(doors[i], "NODE-" + node + "\r" + node + "\rG\r");
    }
    for (DoorProcess& d : doors) ASSERT_EQ(WaitForExit(d), 0) << d.errors;
  }
  std::vector<std::string> plain = SplitLines(s.File("dlroll.!sc"));
  std::vector<std::string> ansi = SplitLines(s.File("dlroll.!ns"));
  ASSERT_EQ(plain.size(), 3u * kDoors);
  // Which door adds first is open, so the test compares the two files' orders with each other, not
  // with a fixed list.
  EXPECT_EQ(Nodes(plain), Nodes(ansi));

  // The screen built last shows every row, in the list's order.
  std::vector<std::string> screen = SplitLines(ReadFile(s.home.textDir + "/logoff.asc"));
  std::vector<std::string> ansiScreen =
      SplitLines(ReadFile(s.home.textDir + "/logoff.ans"));
  // Four lines stand above the rows and two below: 24 + 6 = 30. The check comes first because the
  // iterators below rely on those lines being there.
  ASSERT_EQ(screen.size(), plain.size() + 6);
  EXPECT_EQ(std::vector<std::string>(screen.begin() + 4, screen.end() - 2), plain);
  EXPECT_EQ(std::vector<std::string>(ansiScreen.begin() + 4, ansiScreen.end() - 2),
            ansi);
}

}  // namespace
