// The real door adds an entry for a caller on a pseudo-terminal.
#include <gtest/gtest.h>

#include "e2e/door_process.h"
#include "records.h"

namespace {

struct Sample {
  BbsHome home = MakeBbsHome();
  DoorLaunch launch;

  explicit Sample(uint32_t baud) {
    CallerRecord caller;
    caller.baud = baud;
    WriteFile(home.dir + "/pcedoor.da1", DoorInfoBytes(caller));
    WriteFile(home.dir + "/express.cf0", ConfigBytes(home.textDir + "/"));
    launch.env["PCEXPRESS"] = home.dir;
    launch.args = {"1"};
  }
};

TEST(AddEntry, RemoteCallerAddsAnEntry) {
  Sample s(2400);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, "(MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m"));
  SendFromCaller(d, "Night Owl\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 22 CHARS) : "));
  SendFromCaller(d, "+1-555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 23 CHARS) : "));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_NE(d.caller.find("Updating LOGOFF files please wait.. "), std::string::npos);
  std::string plain = ReadFile(s.home.textDir + "/logoff.asc");
  EXPECT_NE(plain.find("| Night Owl                  | +1-555-0100           | Hamburg                |\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"),
            "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n");
}

}  // namespace
