// The local screen never holds the door up, and fits the sysop's terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

#include "e2e/sample_home.h"

namespace {

const std::string kF1 = "\x1bOP";

// A chat start screen far larger than the pipe holds.
std::string LargeStartScreen() {
  std::string screen = "first line of the start screen\r\n";
  for (int i = 0; i < 3000; ++i) screen += std::string(70, 'x') + "\r\n";
  return screen;
}

// A door whose standard output is a pipe nobody reads, in the chat with a
// start screen larger than the pipe: the caller has the screen's first
// line, the local screen's pipe is full.
DoorProcess StartChatOnUnreadScreen(SampleHome& s) {
  WriteFile(s.home.dir + "/chatstar.asc", LargeStartScreen());
  s.launch.screenUnread = true;
  DoorProcess d = StartDoor(s.launch);
  EXPECT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromKeyboard(d, kF1);
  EXPECT_TRUE(WaitForCaller(d, "first line of the start screen", 10000));
  return d;
}

// Standard output a pipe nobody reads: the screen's writes give up after
// the send time-out, and a hang-up or SIGTERM still ends the door.
TEST(LocalScreen, StandardOutputNobodyReadsDoesNotStopTheDoor) {
  struct Ending {
    const char* how;
    void (*end)(DoorProcess&);
  } endings[] = {
      {"caller hangs up", [](DoorProcess& d) { HangUp(d); }},
      {"SIGTERM", [](DoorProcess& d) { kill(d.pid, SIGTERM); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.how);
    SampleHome s(2400);
    DoorProcess d = StartChatOnUnreadScreen(s);
    if (HasFailure()) return;
    e.end(d);
    EXPECT_EQ(WaitForExit(d, 30000), 1) << d.errors;
  }
}

// Once the unread screen has had its time-out, the door no longer waits for
// it: the caller's chat echo comes back at once, key after key.
TEST(LocalScreen, StalledStandardOutputIsNotWaitedForAgain) {
  SampleHome s(2400);
  DoorProcess d = StartChatOnUnreadScreen(s);
  if (HasFailure()) return;
  // The first echo may wait out the screen's time-out; the next ones don't.
  SendFromCaller(d, "\xffQ");
  ASSERT_TRUE(WaitForCaller(d, "Q", 15000));
  for (const char* key : {"R", "S", "T"}) {
    SendFromCaller(d, key);
    EXPECT_TRUE(WaitForCaller(d, key, 3000)) << "no echo of " << key << " within 3 s";
  }
  HangUp(d);
  EXPECT_EQ(WaitForExit(d, 30000), 1) << d.errors;
}

struct TerminalSize {
  unsigned short rows, cols;
};

void Resize(DoorProcess& d, TerminalSize size) {
  winsize w = {size.rows, size.cols, 0, 0};
  ioctl(d.keyboardFd, TIOCSWINSZ, &w);
  kill(d.pid, SIGWINCH);  // as the terminal's driver tells its foreground
}

// A terminal smaller than 80 x 25 gets what fits and the note on its last
// row; a resize draws the whole screen again at once.
TEST(LocalScreen, SmallTerminalSaysItNeedsTheWholeScreenAndResizesRedraw) {
  SampleHome s(0);
  s.launch.consoleTerminal = true;
  s.launch.consoleRows = 20;
  s.launch.consoleCols = 60;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForScreen(d, "dialroll needs an 80x25 terminal")) << d.screen;
  EXPECT_NE(d.screen.find("\x1b[20;1H"), std::string::npos);  // its last row
  EXPECT_EQ(d.screen.find("\x1b[21;"), std::string::npos);    // nothing below
  ASSERT_TRUE(WaitForScreen(d, "ENTER BBS NAME"));

  d.screen.clear();
  Resize(d, {25, 80});
  ASSERT_TRUE(WaitForScreen(d, "\x1b[2J")) << "no redraw after the resize";
  ASSERT_TRUE(WaitForScreen(d, "(MAX 27 CHARS) :"));
  EXPECT_EQ(d.screen.find("needs an 80x25"), std::string::npos);

  d.screen.clear();
  Resize(d, {24, 100});
  ASSERT_TRUE(WaitForScreen(d, "dialroll needs an 80x25 terminal"));
  EXPECT_NE(d.screen.find("\x1b[24;1H"), std::string::npos);

  SendFromKeyboard(d, "Owl\r1\r2\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
}

}  // namespace
