// The real door: the sysop opens a chat with F1 while the caller types an
// entry, both sides talk, F1 closes it and the entry goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/sample_home.h"

namespace {

const std::string kF1 = "\x1bOP";

// A remote ANSI caller on node 1: the door runs in its node directory,
// which holds the start screen; drive C: holds the end screen.
struct ChatSample : SampleHome {
  std::string nodeDir = home.dir + "/node";
  std::string marker = nodeDir + "/door1.txt";

  ChatSample() : SampleHome(2400) {
    mkdir(nodeDir.c_str(), 0755);
    WriteFile(nodeDir + "/chatstar.asc", "\x1b[1;33mSysop is here\r\n");
    std::string driveC = home.dir + "/c";
    mkdir(driveC.c_str(), 0755);
    mkdir((driveC + "/bbs").c_str(), 0755);
    mkdir((driveC + "/bbs/node0").c_str(), 0755);
    WriteFile(driveC + "/bbs/node0/chatend.asc", "Back to the door\r\n");
    launch.env["DIALROLL_DRIVE_C"] = driveC;
    launch.workDir = nodeDir;
  }
};

// The chat's first and last polls drop a byte they find, and the caller's
// bytes may arrive before either: each burst starts with FFh, which both
// the chat and a field ignore, so it alone can be the dropped byte.
const std::string kDroppable = "\xff";

const std::string kChatOpened = " \r\n\x1b[1;33mSysop is here\r\n \r\n \r\n";
const std::string kChatClosed = " \r\n\x1b[0mBack to the door\r\n";

TEST(SysopChat, ChatInTheMiddleOfAFieldAndBack) {
  ChatSample s;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromCaller(d, "Night");
  ASSERT_TRUE(WaitForCaller(d, "Night"));

  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, "Night" + kChatOpened));
  EXPECT_EQ(ReadFile(s.marker), "Natter V0.1\r\n");

  // The caller's Backspace key sends DEL: it erases as backspace does.
  SendFromCaller(d, kDroppable + "hello sysoq\x7fp\r");
  const std::string hello = "hello sysoq\b \bp\r\n";
  ASSERT_TRUE(WaitForCaller(d, hello));
  SendFromKeyboard(d, "hi there");
  ASSERT_TRUE(WaitForCaller(d, hello + "hi there"));
  EXPECT_TRUE(WaitForScreen(d, hello + "hi there"));

  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, "hi there" + kChatClosed));
  EXPECT_FALSE(FileThere(s.marker));

  // The field goes on where it was, without the chat's text.
  SendFromCaller(d, kDroppable + " Owl\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 22 CHARS) : "));
  SendFromCaller(d, "555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 23 CHARS) : "));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"),
            "| Night Owl                  | 555-0100              | Hamburg                |\r\n");
}

// A caller's UTF-8 terminal behind a host that converts only the door's
// output: his keys in the chat are CP437 too, and so is their echo.
TEST(SysopChat, CallersUtf8KeysAreCp437InTheChat) {
  ChatSample s;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, kChatOpened));
  SendFromCaller(d, kDroppable + "Gr\xc3\xbc\xc3\x9f" "e\r");
  ASSERT_TRUE(WaitForCaller(d, "Gr\x81\xe1" "e\r\n")) << d.caller;
  EXPECT_TRUE(WaitForScreen(d, "Gr\x81\xe1" "e\r\n"));
  EXPECT_EQ(d.caller.find("\xc3"), std::string::npos);
  kill(d.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(d), 1);
}

TEST(SysopChat, HangUpInAChatEndsTheDoorAndLeavesTheMarker) {
  ChatSample s;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromKeyboard(d, kF1);
  ASSERT_TRUE(WaitForCaller(d, kChatOpened));
  SendFromCaller(d, kDroppable + "bye");
  ASSERT_TRUE(WaitForScreen(d, "bye"));
  HangUp(d);
  EXPECT_EQ(WaitForExit(d), 1) << d.errors;
  EXPECT_NE(d.screen.find("Carrier lost, Returning to board....\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(s.marker), "Natter V0.1\r\n");
}

}  // namespace
