// DOOR32.SYS: the drop file's lines, the record made from it, and the
// caller's line chosen for the door.
#include "door/door32_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records.h"

namespace {

// A drop file from its eleven lines (and any further ones), `end` after each.
std::string DropText(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> TelnetCall() {
  return {"2", "5", "115200", "Night Owl BBS", "42", "Jane Q. Caller", "Zo\x81"
          "cat", "30", "75", "1", "3"};
}

TEST(Door32Drop, ReadsTheLinesAnyWayTheyEnd) {
  for (const std::string& end : {std::string("\r\n"), std::string("\n"),
                                 std::string("  \t\r\n")}) {
    std::vector<std::string> lines = TelnetCall();
    lines.push_back("further lines are ignored");
    std::string text = DropText(lines, end);
    Door32Drop drop;
    int badLine = -1;
    std::string why;
    ASSERT_TRUE(ParseDoor32(text, drop, badLine, why)) << why;
    EXPECT_EQ(drop.comm, Door32Comm::Telnet);
    EXPECT_EQ(drop.handle, 5);
    EXPECT_EQ(drop.baud, 115200);
    EXPECT_EQ(drop.name, "Zo\x81" "cat");
    EXPECT_EQ(drop.userRecord, 42);
    EXPECT_EQ(drop.securityLevel, 30);
    EXPECT_EQ(drop.minutesLeft, 75);
    EXPECT_TRUE(drop.ansi);
    EXPECT_EQ(drop.node, 3);
  }
  // The last line needs no line end.
  std::string text = DropText(TelnetCall());
  text.resize(text.size() - 2);
  Door32Drop drop;
  int badLine;
  std::string why;
  EXPECT_TRUE(ParseDoor32(text, drop, badLine, why)) << why;
  EXPECT_EQ(drop.node, 3);
}

TEST(Door32Drop, MalformedFilesNameTheLineAtFault) {
  struct Case {
    int line;  // the line changed (0: the file cut to `keep` lines)
    std::string value;
    int badLine;
    size_t keep = 11;
  } cases[] = {
      {0, "", 0, 10},
      {0, "", 0, 0},
      {1, "3", 1},
      {1, "-1", 1},
      {1, "telnet", 1},
      {1, "", 1},
      {2, "x", 2},
      {3, "57600bps", 3},
      {5, "", 5},
      {8, "1 0", 8},
      {9, "60.5", 9},
      {10, "ANSI", 10},
      {11, "-2", 11},
      {11, "", 11},
  };
  // Two lines at fault: the first is named.
  {
    const std::vector<std::string> lines = {"2", "5", "0", "B", "1", "A", "", "1", "1", "x", "-1"};
    Door32Drop drop;
    int badLine = -1;
    std::string why;
    EXPECT_FALSE(ParseDoor32(DropText(lines), drop, badLine, why));
    EXPECT_EQ(badLine, 10);
  }
  for (const Case& c : cases) {
    std::vector<std::string> lines = TelnetCall();
    if (c.line > 0) lines[c.line - 1] = c.value;
    lines.resize(c.keep);
    Door32Drop drop;
    int badLine = -1;
    std::string why;
    EXPECT_FALSE(ParseDoor32(DropText(lines), drop, badLine, why))
        << "line " << c.line << " '" << c.value << "'";
    EXPECT_EQ(badLine, c.badLine) << "line " << c.line << " '" << c.value << "'";
    EXPECT_FALSE(why.empty());
  }
}

Door32Drop Parsed(const std::vector<std::string>& lines) {
  Door32Drop drop;
  int badLine;
  std::string why;
  EXPECT_TRUE(ParseDoor32(DropText(lines), drop, badLine, why)) << why;
  return drop;
}

// The record the door reads, built independently by the tests' own writer.
TEST(Door32Drop, RecordHoldsTheCallerAndZeroElsewhere) {
  struct Case {
    std::vector<std::string> lines;
    CallerRecord expected;
  } cases[] = {
      {TelnetCall(), {"Zo\x81" "cat", "", 30, 0, 0, 0, 0, 0, 1, 115200, 75, 1, 42}},
      // The real name when the alias is empty; a local call has baud 0.
      {{"0", "0", "9600", "B", "7", "Real Name", "", "10", "5", "0", "1"},
       {"Real Name", "", 10, 0, 0, 0, 0, 0, 1, 0, 5, 0, 7}},
      // A remote call with baud 0 counts as 38400; numbers are clamped, the
      // name is cut to 30 characters; RIP is a graphics terminal too.
      {{"1", "-1", "0", "B", "70000", "", std::string(40, 'n'), "-5", "99999", "3", "2"},
       {std::string(30, 'n'), "", 0, 0, 0, 0, 0, 0, 1, 38400, 32767, 1, 65535}},
      {{"2", "9", "99999999999", "B", "-1", "", "a", "65536", "-40000", "4", "0"},
       {"a", "", 65535, 0, 0, 0, 0, 0, 1, 0xFFFFFFFF, -32768, 1, 0}},
  };
  for (const Case& c : cases) {
    DoorInfo info = DoorInfoFromDrop(Parsed(c.lines));
    std::string record(reinterpret_cast<const char*>(info.raw), kDoorInfoSize);
    EXPECT_EQ(record, DoorInfoBytes(c.expected)) << c.lines[6];
  }
}

TEST(Door32Drop, LineIsTheArgumentTheHandleOrStandardInput) {
  Door32Drop telnet = Parsed(TelnetCall());
  Door32Drop serial = Parsed({"1", "-1", "2400", "B", "1", "A", "", "1", "1", "0", "1"});
  Door32Drop local = Parsed({"0", "0", "0", "B", "1", "A", "", "1", "1", "0", "1"});
  // A handle past any descriptor number is no line, whatever is open.
  Door32Drop huge = Parsed({"2", "2835202", "0", "B", "1", "A", "", "1", "1", "0", "1"});
  struct Case {
    const Door32Drop* drop;
    const char* argument;
    bool handleUsable, stdinUsable;
    bool ok;
    std::string line;
  } cases[] = {
      {&telnet, "tcp:127.0.0.1:6000", true, true, true, "tcp:127.0.0.1:6000"},
      {&telnet, "telnet:utf8:fd:4", false, false, true, "telnet:utf8:fd:4"},
      {&telnet, "tcp:nowhere", true, true, false, ""},
      {&telnet, nullptr, true, true, true, "telnet:fd:5"},
      {&telnet, nullptr, false, true, true, "fd:0"},
      {&telnet, nullptr, false, false, false, ""},
      {&serial, nullptr, true, true, true, "fd:0"},  // -1 is never a descriptor
      {&serial, nullptr, false, true, true, "fd:0"},
      {&serial, nullptr, false, false, false, ""},
      {&local, nullptr, false, false, true, ""},
      {&huge, nullptr, true, true, true, "fd:0"},
      {&huge, nullptr, true, false, false, ""},
  };
  for (const Case& c : cases) {
    std::string line = "unchanged", why;
    EXPECT_EQ(ChooseDoor32Line(*c.drop, c.argument, c.handleUsable, c.stdinUsable, line, why),
              c.ok)
        << (c.argument ? c.argument : "no argument");
    if (c.ok) EXPECT_EQ(line, c.line);
    else EXPECT_FALSE(why.empty());
  }
}

}  // namespace
