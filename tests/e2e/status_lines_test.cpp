// The real door shows the status lines on its local screen (standard output
// on a pipe, the keyboard on a pipe) and counts the caller's minutes down
// with the clock.
//
// The clock: the door reads the local time of day as TZ sets it, and a TZ
// offset may carry seconds ("DRL-0:00:17" is 17 seconds ahead of UTC). The
// tests pick the offset that puts the door's clock at a chosen second of
// its minute when it starts: early in a minute for a test that wants no
// minute to pass, just before a minute turns for one that wants one.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <string>

#include "e2e/sample_home.h"

namespace {

const std::string kF10 = "\x1b[21~";
const std::string kUp = "\x1b[A";
const std::string kBlankForm = "\x1b[1;0H" + std::string(80, ' ') + "\x1b[2;0H" +
                               std::string(80, ' ');

std::string Line1(const std::string& name, const std::string& location) {
  return "\x1b[1;0H\x1b[2;0m\x1b[44m\x1b[36mName:" + name +
         std::string(31 - name.size(), ' ') + "\x1b[2;0m\x1b[44m\x1b[36m Location:" +
         location + std::string(35 - location.size(), ' ') + "\x1b[0m\r\n";
}

// Line 2 of the sample caller (security 10, 345 KB in 5 uploads, no
// downloads, ConfAccess 3) with `minutes` left, 0 to 999.
std::string Line2(int minutes) {
  std::string time = std::to_string(minutes);
  return "\x1b[2;0H\x1b[44m\x1b[36mSec:10   Time:" + time +
         std::string(5 - time.size(), ' ') + "UL345(5)" + std::string(12, ' ') +
         "DL0(0)" + std::string(13, ' ') + "ConfAccess:[XX_______]\x1b[0m\r\n";
}

// A TZ whose local time is now `second` (and a fraction) into its minute.
std::string TzAtSecond(int second) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  int now = static_cast<int>(tv.tv_sec % 60);
  int offset = ((second - now) % 60 + 60) % 60;
  char tz[32];
  std::snprintf(tz, sizeof tz, "DRL-0:00:%02d", offset);
  return tz;
}

// Seconds into the local minute, as TZ `tz` has it now.
int SecondUnder(const std::string& tz) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  int offset = std::stoi(tz.substr(tz.size() - 2));
  return static_cast<int>((tv.tv_sec + offset) % 60);
}

// The sample home with the door's clock set by `tz`.
struct Sample : SampleHome {
  Sample(uint32_t baud, const std::string& tz) : SampleHome(baud) {
    launch.env["TZ"] = tz;
    launch.remoteLine = baud != 0;
  }
};

TEST(StatusLines, F10ShowsAndHidesThemOnTheLocalScreenOnly) {
  Sample s(2400, TzAtSecond(2));  // no minute turns for a good while
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, "(MAX 27 CHARS) : "));
  // The field's first, forced poll blanks the top two lines.
  ASSERT_TRUE(WaitForScreen(d, kBlankForm));

  SendFromKeyboard(d, kF10);
  const std::string shown = Line1("JOHN DOE", "SOMEWHERE") + Line2(45);
  ASSERT_TRUE(WaitForScreen(d, shown)) << d.screen;
  SendFromKeyboard(d, kUp);
  ASSERT_TRUE(WaitForScreen(d, Line2(46))) << d.screen;
  SendFromKeyboard(d, kF10);
  ASSERT_TRUE(WaitForScreen(d, shown + Line1("JOHN DOE", "SOMEWHERE") + Line2(46) +
                                   kBlankForm))
      << d.screen;

  // The caller's field goes on as it was.
  SendFromCaller(d, "Night Owl\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 22 CHARS) : "));
  SendFromCaller(d, "+1-555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, "(MAX 23 CHARS) : "));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;

  // Hidden and blanked, the later fields' forced polls wrote nothing more.
  EXPECT_EQ(Count(d.screen, kBlankForm), 2u);
  EXPECT_EQ(Count(d.screen, "Name:"), 2u);
  // None of it reached the caller.
  EXPECT_EQ(d.caller.find("\x1b[1;0H"), std::string::npos);
  EXPECT_EQ(d.caller.find("\x1b[2;0H"), std::string::npos);
  EXPECT_EQ(d.caller.find("Name:"), std::string::npos);
  EXPECT_EQ(d.caller.find("ConfAccess"), std::string::npos);
  EXPECT_NE(d.screen.find("ENTER BBS NAME"), std::string::npos);
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"),
            "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n");
}

TEST(StatusLines, AMinutePassingRedrawsWithAMinuteLess) {
  // The door's clock starts a few seconds before its minute turns, and
  // nothing is typed while the minute passes. (A remote caller: the door
  // then holds the line open, and the harness waits on it without spinning.)
  const std::string tz = TzAtSecond(54);
  Sample s(2400, tz);
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForCaller(d, "(MAX 27 CHARS) : "));
  SendFromKeyboard(d, kF10);
  const std::string line1 = Line1("JOHN DOE", "SOMEWHERE");
  ASSERT_TRUE(WaitForScreen(d, line1 + Line2(45))) << d.screen;
  ASSERT_GE(SecondUnder(tz), 50) << "the minute turned before the lines were shown";

  // The door sleeps until the minute turns, then its poll takes the minute
  // off and redraws.
  ASSERT_TRUE(WaitForScreen(d, line1 + Line2(44), 10000)) << d.screen;
  EXPECT_LE(SecondUnder(tz), 2) << "the redraw came late";
  EXPECT_EQ(Count(d.screen, "Name:"), 2u);

  SendFromCaller(d, "\r");  // an empty name ends the run
  EXPECT_EQ(WaitForExit(d), 1) << d.errors;
  EXPECT_EQ(Count(d.screen, "Name:"), 2u);
  EXPECT_EQ(d.caller.find("Name:"), std::string::npos);
}

}  // namespace
