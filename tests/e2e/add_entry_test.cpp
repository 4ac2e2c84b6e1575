// The real door adds an entry, for a caller on a pseudo-terminal and for a
// local caller at the sysop's keyboard.
#include <gtest/gtest.h>

#include "e2e/sample_home.h"

namespace {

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
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + "\r\n");
}

TEST(AddEntry, LocalCallerTypesOnTheKeyboard) {
  SampleHome s(0);
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "Night Owl\r+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(d.caller, "");  // nothing goes to a line on a local call
  EXPECT_NE(d.screen.find("Night Owl\r\r\n"), std::string::npos);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + "\r\n");
}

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
  unlink((s.home.dir + "/express.cf0").c_str());
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, "a\rb\rc\r");
  EXPECT_EQ(WaitForExit(d), 2);
  EXPECT_TRUE(d.screen.ends_with(
      "Updating LOGOFF files please wait.. Runtime error 002 at 0001:0110.\r\n"))
      << d.screen;
}

}  // namespace
