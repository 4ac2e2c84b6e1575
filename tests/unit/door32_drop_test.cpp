// DOOR32.SYS: the drop file's lines, the record made from it, and the
// caller's line chosen for the door.
#include "door32/door32_drop.h"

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
      {10, "VT100", 10},
      {10, "ANSI BBS", 10},
      {11, "-2", 11},
      {11, "0", 11},
      {11, "65536", 11},
      {11, "1099511627776", 11},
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

TEST(Door32Drop, EmulationIsANumberOrAWordInAnyCase) {
  struct Case {
    std::string value;
    long long emulation;
    bool ansi;
  } cases[] = {
      {"0", 0, false}, {"1", 1, true},     {"4", 4, true},      {"ASCII", 0, false},
      {"ascii", 0, false}, {"ANSI", 1, true}, {" Ansi", 1, true}, {"AVATAR", 2, true},
      {"avatar", 2, true}, {"RIP", 3, true}, {"rIp", 3, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = TelnetCall();
    lines[9] = c.value;
    Door32Drop drop;
    int badLine;
    std::string why;
    ASSERT_TRUE(ParseDoor32(DropText(lines), drop, badLine, why)) << c.value << ": " << why;
    EXPECT_EQ(drop.emulation, c.emulation) << c.value;
    EXPECT_EQ(drop.ansi, c.ansi) << c.value;
  }
}

TEST(Door32Drop, NodeNumbersFromOneTo65535) {
  for (const char* node : {"1", "65535", " 7 "}) {
    std::vector<std::string> lines = TelnetCall();
    lines[10] = node;
    Door32Drop drop;
    int badLine;
    std::string why;
    EXPECT_TRUE(ParseDoor32(DropText(lines), drop, badLine, why)) << node << ": " << why;
  }
}

TEST(Door32Drop, WwivSecondsAreMinutesRoundedDown) {
  struct Case {
    long long seconds, minutes;
  } cases[] = {{0, 0}, {59, 0}, {60, 1}, {3599, 59}, {3600, 60}, {-1, -1}, {-60, -1}, {-61, -2}};
  for (const Case& c : cases) EXPECT_EQ(MinutesFromSeconds(c.seconds), c.minutes) << c.seconds;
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
      // The real name when the alias is empty; comm type 0 is a remote
      // caller too, with the speed given.
      {{"0", "0", "9600", "B", "7", "Real Name", "", "10", "5", "0", "1"},
       {"Real Name", "", 10, 0, 0, 0, 0, 0, 1, 9600, 5, 0, 7}},
      // Baud 0 counts as 38400 for every comm type: never a local call.
      {{"0", "-1", "0", "B", "7", "Real Name", "", "10", "5", "ANSI", "1"},
       {"Real Name", "", 10, 0, 0, 0, 0, 0, 1, 38400, 5, 1, 7}},
      // A remote call with baud 0 counts as 38400; numbers are clamped, the
      // name is cut to 30 characters; RIP is a graphics terminal too.
      {{"1", "-1", "0", "B", "70000", "", std::string(40, 'n'), "-5", "99999", "3", "2"},
       {std::string(30, 'n'), "", 0, 0, 0, 0, 0, 0, 1, 38400, 32767, 1, 65535}},
      {{"2", "9", "99999999999", "B", "-1", "", "a", "65536", "-40000", "4", "65535"},
       {"a", "", 65535, 0, 0, 0, 0, 0, 1, 0xFFFFFFFF, -32768, 1, 0}},
  };
  for (const Case& c : cases) {
    DoorInfo info = DoorInfoFromDrop(Parsed(c.lines));
    std::string record(reinterpret_cast<const char*>(info.raw), kDoorInfoSize);
    EXPECT_EQ(record, DoorInfoBytes(c.expected)) << c.lines[6];
  }
}

// The line choice: the drop file's comm type and handle, what the handle
// and standard input are, and the host's environment give the line and the
// rule that chose it.
TEST(Door32Drop, LineChoiceByTheHostsRules) {
  using F = Door32Fd;
  using R = Door32Rule;
  constexpr F kNone = F::NotOpen, kTty = F::Terminal, kSock = F::Socket, kFile = F::Other;
  struct Case {
    const char* what;
    int comm;
    long long handle;
    F handleKind;
    bool handleIsStdin;
    F stdinKind;
    bool synchronet, wwiv;
    const char* argument;     // LINE
    const char* environment;  // DIALROLL_COM1 already set
    bool ok;
    std::string line;
    R rule;
  } cases[] = {
      // The host table, row by row.
      {"Synchronet Standard", 0, -1, kNone, false, kTty, true, false, nullptr, nullptr, true,
       "fd:0", R::StandardInput},
      {"Synchronet Socket", 2, 5, kSock, false, kFile, true, false, nullptr, nullptr, true,
       "fd:5", R::SynchronetSocket},
      {"ENiGMA stdio", 2, -1, kNone, false, kTty, false, false, nullptr, nullptr, true, "fd:0",
       R::StandardInput},
      {"ENiGMA stdio, newer", 0, 0, kTty, true, kTty, false, false, nullptr, nullptr, true,
       "fd:0", R::StandardInput},
      {"ENiGMA socket", 2, -1, kNone, false, kTty, false, false, "tcp:127.0.0.1:6000", nullptr,
       true, "tcp:127.0.0.1:6000", R::Argument},
      {"WWIV none", 0, 7, kSock, false, kFile, false, true, nullptr, nullptr, true,
       "telnet-passive:fd:7", R::WwivSocket},
      {"WWIV none, no standard input", 0, 7, kSock, false, kNone, false, true, nullptr, nullptr,
       true, "telnet-passive:fd:7", R::WwivSocket},
      {"WWIV stdio", 0, 7, kSock, false, kTty, false, true, nullptr, nullptr, true, "fd:0",
       R::StandardInput},
      {"Envy", 0, 7, kSock, false, kTty, false, false, nullptr, nullptr, true, "fd:0",
       R::StandardInput},
      {"Maximus", 2, 6, kSock, false, kNone, false, false, nullptr, nullptr, true,
       "telnet-passive:fd:6", R::TelnetSocket},
      // LINE first, then DIALROLL_COM1 from the environment.
      {"LINE over the environment", 2, 6, kSock, false, kNone, false, false, "fd:9",
       "telnet:fd:0", true, "fd:9", R::Argument},
      {"environment", 2, 6, kSock, false, kNone, false, false, nullptr, "auto:telnet:fd:0",
       true, "auto:telnet:fd:0", R::Environment},
      {"LINE of no form", 2, 6, kSock, false, kTty, false, false, "tcp:nowhere", nullptr, false,
       "", R::Argument},
      {"environment of no form", 2, 6, kSock, false, kTty, false, false, nullptr, "fd:x", false,
       "", R::Environment},
      // No local call: comm type 0 with nothing usable is no line at all.
      {"type 0, nothing open", 0, -1, kNone, false, kFile, false, false, nullptr, nullptr, false,
       "", R::StandardInput},
      {"type 0, standard input a socket", 0, 0, kSock, true, kSock, false, false, nullptr,
       nullptr, true, "fd:0", R::StandardInput},
      // A socket leaked beside a caller on standard input is never read.
      {"type 0 socket beside a terminal", 0, 4, kSock, false, kTty, false, false, nullptr,
       nullptr, true, "fd:0", R::StandardInput},
      {"type 0 socket beside no caller", 0, 4, kSock, false, kFile, false, false, nullptr,
       nullptr, false, "", R::StandardInput},
      // Type 2: the handle when it is a socket other than standard input.
      {"type 2 handle 0", 2, 0, kSock, true, kSock, false, false, nullptr, nullptr, true,
       "fd:0", R::StandardInput},
      {"type 2 handle is standard input", 2, 3, kSock, true, kSock, false, false, nullptr,
       nullptr, true, "fd:0", R::StandardInput},
      {"type 2 handle not open", 2, 9, kNone, false, kSock, false, false, nullptr, nullptr, true,
       "fd:0", R::StandardInput},
      {"type 2 handle a terminal", 2, 9, kTty, false, kNone, false, false, nullptr, nullptr,
       false, "", R::StandardInput},
      {"type 2 handle a file", 2, 9, kFile, false, kTty, false, false, nullptr, nullptr, false,
       "", R::StandardInput},
      {"type 2 handle past any descriptor", 2, 2835202, kSock, false, kTty, false, false,
       nullptr, nullptr, true, "fd:0", R::StandardInput},
      // Synchronet: type 2 socket raw, even where it is standard input;
      // a Synchronet type 0 socket is a leak.
      {"Synchronet socket is standard input", 2, 0, kSock, true, kSock, true, false, nullptr,
       nullptr, true, "fd:0", R::SynchronetSocket},
      {"Synchronet handle a file", 2, 5, kFile, false, kTty, true, false, nullptr, nullptr,
       false, "", R::SynchronetSocket},
      {"Synchronet type 0 socket", 0, 5, kSock, false, kTty, true, false, nullptr, nullptr,
       true, "fd:0", R::StandardInput},
      // WWIV: its handle whatever the type, unless standard input is a
      // terminal; a WWIV handle that is a file is refused.
      {"WWIV type 2", 2, 7, kSock, false, kFile, false, true, nullptr, nullptr, true,
       "telnet-passive:fd:7", R::WwivSocket},
      {"WWIV handle a file", 0, 7, kFile, false, kFile, false, true, nullptr, nullptr, false,
       "", R::WwivSocket},
      {"WWIV, a serial terminal beside no terminal", 1, 7, kTty, false, kFile, false, true,
       nullptr, nullptr, true, "fd:7", R::SerialTerminal},
      {"WWIV handle a file beside a terminal", 0, 7, kFile, false, kTty, false, true, nullptr,
       nullptr, true, "fd:0", R::StandardInput},
      // Type 1: the handle when it is a terminal.
      {"serial", 1, 7, kTty, false, kFile, false, false, nullptr, nullptr, true, "fd:7",
       R::SerialTerminal},
      {"serial -1", 1, -1, kNone, false, kTty, false, false, nullptr, nullptr, true, "fd:0",
       R::StandardInput},
      {"serial handle a file", 1, 7, kFile, false, kTty, false, false, nullptr, nullptr, false,
       "", R::SerialTerminal},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = TelnetCall();
    lines[0] = std::to_string(c.comm);
    lines[1] = std::to_string(c.handle);
    Door32Drop drop = Parsed(lines);
    Door32Facts facts{c.handleKind, c.handleIsStdin, c.stdinKind, c.synchronet, c.wwiv};
    std::string line = "unchanged", why;
    Door32Rule rule = R::Argument;
    EXPECT_EQ(ChooseDoor32Line(drop, c.argument, c.environment, facts, line, rule, why), c.ok)
        << c.what << ": " << why;
    if (c.ok) {
      EXPECT_EQ(line, c.line) << c.what;
      EXPECT_EQ(rule, c.rule) << c.what;
    } else {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
}

}  // namespace
