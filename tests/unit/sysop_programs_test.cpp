// F5 and F6 over the fake devices: what goes to the caller around the run,
// what the program is given, where the cursor and the line stand afterwards,
// and the end of the door when the program can't be started.
#include "door/sysop_programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "adder/main_flow.h"
#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/field_input.h"
#include "door/sysop_keys.h"
#include "unit/door_fixture.h"

namespace {

const std::string kShellLines = " \r\nWait Please....Sysop jumped to DOS.....\r\n";

void PutUserRecord(uint16_t record) {
  gDoorInfo.raw[door_field::UserRecord] = static_cast<uint8_t>(record);
  gDoorInfo.raw[door_field::UserRecord + 1] = static_cast<uint8_t>(record >> 8);
}

class SysopProgramsTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    env_.Unset("comspec");
    env_.Set("COMSPEC", "T:\\BIN\\SH");
    // A remote caller with 45 minutes, user record 7.
    gDoorInfo.raw[door_field::Baud] = 0x60;
    gDoorInfo.raw[door_field::Baud + 1] = 0x09;
    gDoorInfo.raw[door_field::TimeLeft] = 45;
    PutUserRecord(7);
    gFake.onProgram = [this](const ProgramRun&) {
      sentBeforeRun_ = gFake.lineOutput;
      shownBeforeRun_ = gFake.local;
      return runResult_;
    };
  }

  // Reads one field of 27 while the sysop types `before`, presses `scan`,
  // then types `after`. Gives the exit code (kFakeReturned when the field
  // was completed).
  int FieldWithKey(const std::string& before, uint8_t scan,
                   const std::string& after) {
    TypeOnKeyboard(before);
    gFake.keys.push_back(ExtendedKey(scan));
    TypeOnKeyboard(after);
    return FakeRun([this] { ReadField(27, 0, field_); });
  }

  uint16_t runResult_ = 0;
  std::string sentBeforeRun_;
  std::string shownBeforeRun_;
  CountedString field_;
};

struct KeyCase {
  const char* what;
  uint8_t scan;
  std::string path;
  std::string tail;
  std::string sentFirst;  // to the caller before the run
  bool cursorFromProgram;  // the door goes on where the program left it
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class SysopKeyTest : public SysopProgramsTest,
                     public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SysopKeyTest, RunsTheProgramAndTheFieldGoesOn) {
  const KeyCase& c = GetParam();
  gFake.onProgram = [this](const ProgramRun&) {
    sentBeforeRun_ = gFake.lineOutput;
    shownBeforeRun_ = gFake.local;
    ScreenSetCursor(gFake.screen, 20, 5);  // where the program's output ended
    gFake.now.Minute += 3;                 // it ran for three minutes
    return uint16_t{0};
  };
  ASSERT_EQ(FieldWithKey("ab", c.scan, "c\r"), kFakeReturned);

  EXPECT_EQ(std::string(View(field_)), "abc");
  ASSERT_EQ(gFake.programRuns.size(), 1u);
  EXPECT_EQ(gFake.programRuns[0].path, c.path);
  EXPECT_EQ(gFake.programRuns[0].tail, c.tail);
  EXPECT_EQ(sentBeforeRun_, "ab" + c.sentFirst);
  EXPECT_EQ(gFake.lineOutput, "ab" + c.sentFirst + "c\r\r\n");
  EXPECT_EQ(gFake.local.substr(gFake.local.size() - 4), "c\r\r\n");
  EXPECT_EQ(TimeLeft(), 42);  // the three minutes, taken off at once

  // The typed "c" stands where the door went on after the run.
  int row = 20, col = 5;
  if (!c.cursorFromProgram) {
    row = 0;
    col = 2;
  }
  EXPECT_EQ(gFake.screen.cells[row][col].ch, 'c');
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SysopKeyTest,
    ::testing::Values(
        KeyCase{"F5 shell", kScanF5, "T:\\BIN\\SH", "", kShellLines, true},
        KeyCase{"F6 user editor", kScanF6, "T:\\usered.exe", "7", "", false}));

TEST_F(SysopProgramsTest, ProgramThatCannotStartEndsTheDoor) {
  const struct {
    uint8_t scan;
    uint16_t error;
    std::string caller;
    std::string logged;  // the end of the sysop's diagnostic
  } cases[] = {
      {kScanF5, 2, kShellLines + "Dos error #2\r\n", " (COMSPEC): Dos error #2\n"},
      {kScanF5, 8, kShellLines + "Dos error #8\r\n", " (COMSPEC): Dos error #8\n"},
      {kScanF6, 2, "Dos error #2\r\n", "usered.exe (the user editor): Dos error #2\n"},
      {kScanF6, 11, "Dos error #11\r\n", "usered.exe (the user editor): Dos error #11\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scan " << int(c.scan) << " error " << c.error);
    gFake.lineOutput.clear();
    gFake.local.clear();
    gFake.programRuns.clear();
    runResult_ = c.error;
    EXPECT_EQ(FieldWithKey("", c.scan, "never read\r"), 1);
    EXPECT_EQ(gFake.lineOutput, c.caller);
    EXPECT_EQ(gFake.programRuns.size(), 1u);
    EXPECT_TRUE(gFake.diagnostics.starts_with("the node without a number: cannot run /"))
        << gFake.diagnostics;
    EXPECT_TRUE(gFake.diagnostics.ends_with(c.logged)) << gFake.diagnostics;
    gFake.diagnostics.clear();
    gFake.keys.clear();
  }
}

// COMSPEC in capitals names the shell, as on DOS; without it (a service on
// Linux has none), the login shell SHELL names, else /bin/sh. A SHELL that
// /etc/shells does not list (a system user's nologin) counts as unset.
TEST_F(SysopProgramsTest, ShellIsComspecInCapitalsElseShellElseBinSh) {
  const struct {
    const char* capitals;  // COMSPEC, or none
    const char* small;     // comspec, or none
    const char* shell;     // SHELL, or none
    const char* path;
  } cases[] = {
      {"T:\\BIN\\SH", nullptr, "/bin/bash", "T:\\BIN\\SH"},
      {nullptr, "T:\\BIN\\SH", "/bin/bash", "/bin/bash"},
      {"", nullptr, "/bin/sh", "/bin/sh"},
      {"", nullptr, "/usr/sbin/nologin", "/bin/sh"},
      {nullptr, nullptr, "/bin/false", "/bin/sh"},
      {nullptr, nullptr, "/tmp/../bin/sh", "/bin/sh"},
      {nullptr, nullptr, nullptr, "/bin/sh"},
      {"", nullptr, "", "/bin/sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    env_.Put("COMSPEC", c.capitals);
    env_.Put("comspec", c.small);
    env_.Put("SHELL", c.shell);
    gFake.programRuns.clear();
    ASSERT_EQ(FieldWithKey("", kScanF5, "\r"), kFakeReturned);
    ASSERT_EQ(gFake.programRuns.size(), 1u);
    EXPECT_EQ(gFake.programRuns[0].path, c.path);
  }
}

// A shell that can't start is named in the sysop's log by the setting it
// came from.
TEST_F(SysopProgramsTest, ShellThatCannotStartIsNamedByItsSetting) {
  const struct {
    const char* comspec;  // COMSPEC, or none
    const char* shell;    // SHELL, or none
    const char* logged;   // the end of the sysop's diagnostic
  } cases[] = {
      {"T:\\BIN\\SH", "/bin/bash", " (COMSPEC): Dos error #2\n"},
      {nullptr, "/bin/bash", "/bin/bash (SHELL): Dos error #2\n"},
      {nullptr, nullptr, "/bin/sh (the default shell): Dos error #2\n"},
  };
  runResult_ = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    env_.Put("COMSPEC", c.comspec);
    env_.Put("SHELL", c.shell);
    gFake.diagnostics.clear();
    gFake.keys.clear();
    EXPECT_EQ(FieldWithKey("", kScanF5, "never read\r"), 1);
    EXPECT_TRUE(gFake.diagnostics.ends_with(c.logged)) << gFake.diagnostics;
  }
}

TEST_F(SysopProgramsTest, UserEditorGetsTheRecordUnsignedFromTheHome) {
  const struct {
    const char* home;
    uint16_t record;
    const char* path;
    const char* tail;
  } cases[] = {
      {"T:\\", 0, "T:\\usered.exe", "0"},
      {"T:\\bbs", 65535, "T:\\bbs\\usered.exe", "65535"},
      {"T:\\bbs\\", 32768, "T:\\bbs\\usered.exe", "32768"},
  };
  for (const auto& c : cases) {
    env_.Set("PCEXPRESS", c.home);
    PutUserRecord(c.record);
    gFake.programRuns.clear();
    ASSERT_EQ(FieldWithKey("", kScanF6, "\r"), kFakeReturned);
    ASSERT_EQ(gFake.programRuns.size(), 1u);
    EXPECT_EQ(gFake.programRuns[0].path, c.path);
    EXPECT_EQ(gFake.programRuns[0].tail, c.tail);
  }
}

TEST_F(SysopProgramsTest, CallerWhoHungUpMeanwhileEndsTheDoorAfterTheRun) {
  for (uint8_t scan : {kScanF5, kScanF6}) {
    gFake.carrier = true;
    gFake.lineOutput.clear();
    gFake.onProgram = [](const ProgramRun&) {
      gFake.carrier = false;
      return uint16_t{0};
    };
    EXPECT_EQ(FieldWithKey("", scan, "x\r"), 1);
    EXPECT_EQ(gFake.lineOutput, (scan == kScanF5 ? kShellLines : "") +
                                    "Carrier lost, Returning to board....\r\n");
    gFake.keys.clear();
  }
}

// The whole entry, with the shell during the first field and the user
// editor during the last.
class SysopKeysInTheFlowTest : public DoorFixture {};

TEST_F(SysopKeysInTheFlowTest, EntryIsCompletedAfterBothPrograms) {
  env_.Set("COMSPEC", "T:\\BIN\\SH");
  MakeDir("text");
  PutFile("express.cf0", ConfigBytes("T:\\text\\"));
  CallerRecord caller;
  caller.baud = 2400;
  caller.userRecord = 65535;
  PutCaller(caller);
  TypeOnKeyboard("Night");
  gFake.keys.push_back(ExtendedKey(kScanF5));
  TypeOnKeyboard(" Owl\r555-0100\rHam");
  gFake.keys.push_back(ExtendedKey(kScanF6));
  TypeOnKeyboard("burg\r");

  static char program[] = "dialroll";
  static char argument[] = "1";
  static char* argv[] = {program, argument, nullptr};
  ASSERT_EQ(FakeRun([] { RunAdder(2, argv); }), 0);

  ASSERT_EQ(gFake.programRuns.size(), 2u);
  EXPECT_EQ(gFake.programRuns[0].path, "T:\\BIN\\SH");
  EXPECT_EQ(gFake.programRuns[1].path, "T:\\usered.exe");
  EXPECT_EQ(gFake.programRuns[1].tail, "65535");
  EXPECT_EQ(FileBytes("dlroll.!sc"),
            "| Night Owl                  | 555-0100              | Hamburg   "
            "             |\r\n");
  EXPECT_NE(gFake.lineOutput.find("Night" + kShellLines + " Owl\r\r\n"),
            std::string::npos);
}

}  // namespace
