// The real door adds an entry, for a caller on a pseudo-terminal and for a
// local caller at the sysop's keyboard.
#include <gtest/gtest.h>

#include "e2e/sample_home.h"

namespace {

// The row as the door stores it. The fields are padded to 26, 21 and 22 characters with one more
// blank before each bar, so the 9 characters of "Night Owl" are followed by 18 blanks.
const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |";

TEST(AddEntry, RemoteCallerAddsAnEntryAndTheScreenEchoesIt) {
  SampleHome s(2400);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, "Night Owl\r");
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt));
  SendFromCaller(d, "+1-555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(d.caller.ends_with("Updating LOGOFF files please wait.. "));
  // The local screen is a pipe here: it gets every byte the caller got.
  EXPECT_EQ(WithoutStatusBlank(d.screen), d.caller);
  EXPECT_EQ(d.errors, "");
  EXPECT_NE(ReadFile(s.home.textDir + "/logoff.asc").find(kPlainRow + "\r\n"),
            std::string::npos);
  // Compared whole, not searched: a new home has no earlier entries, so the list must hold this
  // one row and nothing else.
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + "\r\n");
}

TEST(AddEntry, LocalCallerTypesOnTheKeyboard) {
  SampleHome s(0);
  DoorProcess d = StartDoor(s.launch);
  // All three answers are typed ahead without waiting for a prompt, so the door must keep keys
  // that arrive before it asks for them.
  SendFromKeyboard(d, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(d.caller, "");  // nothing goes to a line on a local call
  EXPECT_NE(d.screen.find("Night Owl\r\r\n"), std::string::npos);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + "\r\n");
}

// The end of input on the sysop's keyboard must not be taken for a lost caller: the entry typed on
// the line afterwards still completes with exit code 0.
TEST(AddEntry, KeyboardAtItsEndLeavesTheDoorWaitingForTheCaller) {
  SampleHome s(2400);
  DoorProcess d = StartDoor(s.launch);
  CloseKeyboard(d);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, "a\rb\rc\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
}

TEST(AddEntry, MissingEnvironmentIsShownLocallyOnly) {
  SampleHome s(2400);
  s.launch.env.erase("PCEXPRESS");
  DoorProcess d = StartDoor(s.launch);
  EXPECT_EQ(WaitForExit(d), 1);
  EXPECT_EQ(d.screen, "PcExpress environment not found!\r\n");
  EXPECT_EQ(d.caller, "");
}

TEST(AddEntry, FailedFileOperationStopsWithRuntimeError) {
  SampleHome s(0);
  // The door misses this file only after all three fields are entered, so the answers are still
  // needed, and the error text follows the update message on the same line.
  unlink((s.home.dir + "/express.cf0").c_str());
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "a\rb\rc\r");
  EXPECT_EQ(WaitForExit(d), 2);
  EXPECT_TRUE(d.screen.ends_with(
      "Updating LOGOFF files please wait.. Runtime error 002 at 0001:0110.\r\n"))
      << d.screen;
}

}  // namespace

namespace {

TEST(AddEntry, SampleHomeScriptMakesAHomeForBothCallers) {
  BbsHome home = MakeBbsHome();
  std::string script = std::string(DIALROLL_SOURCE_DIR) + "/scripts/make-sample-home.sh";
  // A variable assignment put before the command, so that the shell hands the script the path of
  // the built setup program.
  std::string setup = std::string("DIALROLL_SETUP=") + DIALROLL_BIN_DIR + "/dialroll-setup ";
  ASSERT_EQ(std::system((setup + script + " '" + home.dir + "/bbs' >/dev/null").c_str()), 0);
  DoorLaunch launch;
  launch.env["PCEXPRESS"] = home.dir + "/bbs";
  launch.workDir = home.dir + "/bbs";
  launch.args = {"2"};  // the remote caller on COM1
  DoorProcess remote = StartDoor(launch);
  ASSERT_TRUE(WaitForCaller(remote, kNamePrompt));
  SendFromCaller(remote, "Far\r1\r2\r");
  EXPECT_EQ(WaitForExit(remote), 0) << remote.errors;

  // The second run uses the same home, so the list read below must hold both rows: the local entry
  // may not replace the remote one.
  launch.args = {"1"};  // the local caller
  DoorProcess local = StartDoor(launch);
  SendFromKeyboard(local, "Near\r3\r4\r");
  EXPECT_EQ(WaitForExit(local), 0) << local.errors;
  EXPECT_EQ(local.caller, "");
  std::string list = ReadFile(home.dir + "/bbs/dlroll.!sc");
  EXPECT_NE(list.find("| Far "), std::string::npos);
  EXPECT_NE(list.find("| Near "), std::string::npos);
  EXPECT_TRUE(FileThere(home.dir + "/bbs/text/logoff.ans"));
  std::system(("rm -rf '" + home.dir + "'").c_str());
}

}  // namespace

namespace {

TEST(AddEntry, FileSizeLimitStopsWith101AndKeepsTheOldScreen) {
  SampleHome s(0);
  // The list is 4002 bytes with its line end, already beyond the 3000-byte limit set below, so no
  // file that must contain all of it can be written in full.
  WriteFile(s.home.dir + "/dlroll.!sc", std::string(4000, 'x') + "\r\n");
  WriteFile(s.home.textDir + "/logoff.asc", "old screen");
  s.launch.fileSizeLimit = 3000;
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "a\rb\rc\r");
  EXPECT_EQ(WaitForExit(d), 101) << d.errors;
  EXPECT_NE(d.screen.find("Runtime error 101 at 0001:"), std::string::npos);
  EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.asc"), "old screen");
  // The shell test succeeds only if nothing but logoff.asc is left in the directory, hidden names
  // included, so a leftover temporary file under any name fails it.
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + s.home.textDir +
                         "' | grep -v '^logoff.asc$')\"").c_str()),
            0)
      << "an unfinished screen was left behind";
}

}  // namespace
