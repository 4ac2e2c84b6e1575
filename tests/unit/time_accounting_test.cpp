// Time accounting: the caller's minutes run down with the fake
// clock in every poll, and the sysop's Up and Down keys give or take one.
#include "door/time_accounting.h"

#include <gtest/gtest.h>

#include <string>

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/field_input.h"
#include "door/input_poll.h"
#include "door/status_lines.h"
#include "door/sysop_keys.h"
#include "fake/fake_platform.h"

namespace {

DosTime At(uint16_t hour, uint16_t minute, uint16_t second = 0,
           uint16_t hundredths = 0) {
  return DosTime{hour, minute, second, hundredths};
}

bool Same(const DosTime& a, const DosTime& b) {
  return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second &&
         a.Hundredths == b.Hundredths;
}

class TimeAccountingTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeReset(); }

  // One accounting step from `last` to a clock that reads `now` twice;
  // gives the minutes it took off a TimeLeft of 2000.
  int Deducted(const DosTime& last, const DosTime& now) {
    gLastTime = last;
    gFake.now = now;
    SetTimeLeft(2000);
    UpdateTimeLeft();
    return 2000 - TimeLeft();
  }

  // One poll with nothing typed; gives whether it returned normally.
  bool Poll() {
    return FakeRun([&] { PollInput(StatusRedraw::WhenDue); }) == kFakeReturned;
  }

  // One poll that finds the extended key `scan`.
  void PollWithKey(uint8_t scan) {
    gFake.keys.push_back(ExtendedKey(scan));
    PolledInput input;
    ASSERT_EQ(FakeRun([&] { input = PollInput(StatusRedraw::WhenDue); }), kFakeReturned);
    EXPECT_FALSE(input.got);
    EXPECT_EQ(input.byte, kNoByte);
    EXPECT_TRUE(gFake.keys.empty());
  }
};

// --- MarkStartTime ----------------------------------------------------------

TEST_F(TimeAccountingTest, MarkStartTimeKeepsTheWholeReading) {
  gFake.now = At(13, 47, 21, 55);
  MarkStartTime();
  EXPECT_TRUE(Same(gLastTime, At(13, 47, 21, 55)));
  EXPECT_EQ(gFake.clockReadCount, 1);
}

TEST_F(TimeAccountingTest, FirstStepDeductsTheMinutesSinceTheStart) {
  gFake.now = At(9, 58, 59, 99);
  MarkStartTime();
  SetTimeLeft(60);  // the door information is loaded after the first reading
  gFake.now = At(10, 1, 0, 0);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), 57);
}

// --- The minute arithmetic -------------------------------------------------

TEST_F(TimeAccountingTest, DeductsTheClockMinutesBetweenReadings) {
  EXPECT_EQ(Deducted(At(10, 59), At(11, 0)), 1);
  EXPECT_EQ(Deducted(At(10, 15, 59, 90), At(10, 16, 0, 5)), 1);
  EXPECT_EQ(Deducted(At(10, 5), At(12, 20)), 135);
  EXPECT_EQ(Deducted(At(0, 0), At(23, 59, 59, 99)), 1439);
  EXPECT_EQ(Deducted(At(10, 30), At(11, 29)), 59);  // borrow, one hour less
}

TEST_F(TimeAccountingTest, SameMinuteDeductsNothing) {
  EXPECT_EQ(Deducted(At(10, 15, 0, 0), At(10, 15, 59, 99)), 0);
  EXPECT_EQ(Deducted(At(10, 15, 59, 99), At(10, 15, 0, 0)), 0);
  EXPECT_EQ(Deducted(At(0, 0), At(0, 0)), 0);
}

TEST_F(TimeAccountingTest, CountsForwardThroughMidnight) {
  EXPECT_EQ(Deducted(At(23, 59), At(0, 0)), 1);
  EXPECT_EQ(Deducted(At(23, 58), At(0, 3)), 5);
  EXPECT_EQ(Deducted(At(23, 30), At(0, 20)), 50);
  EXPECT_EQ(Deducted(At(22, 0), At(1, 0)), 180);
}

TEST_F(TimeAccountingTest, AClockSetBackCountsForwardThroughMidnight) {
  EXPECT_EQ(Deducted(At(10, 30), At(10, 20)), 1430);  // 23 * 60 + 50
  EXPECT_EQ(Deducted(At(10, 30), At(10, 29)), 1439);
  EXPECT_EQ(Deducted(At(12, 0), At(11, 0)), 1380);
  EXPECT_EQ(Deducted(At(0, 30), At(0, 20)), 1430);
}

TEST_F(TimeAccountingTest, AGapOfMoreThanADayCountsModuloOneDay) {
  // 24 hours and 5 minutes between two polls: the readings are 10:00 and
  // 10:05, and only they count.
  gFake.now = At(10, 0);
  MarkStartTime();
  SetTimeLeft(100);
  gFake.now = At(10, 5);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), 95);
  // A whole day to the minute deducts nothing.
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), 95);
}

TEST_F(TimeAccountingTest, TheSecondReadingIsKept) {
  // The minute changes between the two readings of one step: the step
  // deducts by its first reading, keeps the second, and so the change is
  // never counted.
  gLastTime = At(10, 15, 30, 0);
  SetTimeLeft(50);
  gFake.clockReads = {At(10, 15, 59, 99), At(10, 16, 0, 0)};
  gFake.now = At(10, 16, 40, 0);
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), 50);
  EXPECT_TRUE(Same(gLastTime, At(10, 16, 0, 0)));
  EXPECT_EQ(gFake.clockReadCount, 2);
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), 50);
  EXPECT_TRUE(Same(gLastTime, At(10, 16, 40, 0)));
}

TEST_F(TimeAccountingTest, TheFirstReadingIsTheOneDeducted) {
  gLastTime = At(10, 0);
  SetTimeLeft(50);
  gFake.clockReads = {At(10, 3), At(10, 9)};
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), 47);
  EXPECT_TRUE(Same(gLastTime, At(10, 9)));
}

TEST_F(TimeAccountingTest, SecondsAreNeverCarried) {
  // Polls a few seconds apart across one minute change deduct one minute in
  // all, however many there are.
  gLastTime = At(10, 15, 0, 0);
  SetTimeLeft(30);
  for (uint16_t s = 10; s < 60; s += 10) {
    gFake.now = At(10, 15, s, 0);
    UpdateTimeLeft();
  }
  EXPECT_EQ(TimeLeft(), 30);
  for (uint16_t s = 0; s < 60; s += 10) {
    gFake.now = At(10, 16, s, 0);
    UpdateTimeLeft();
  }
  EXPECT_EQ(TimeLeft(), 29);
}

// --- The 16-bit field ----------------------------------------------------

TEST_F(TimeAccountingTest, TimeLeftGoesBelowZeroWithNoEffectOnTheCall) {
  gDoorInfo.raw[door_field::Baud] = 0x60;  // a remote caller at 2400 (0x960)
  gDoorInfo.raw[door_field::Baud + 1] = 0x09;
  SetTimeLeft(0);
  gLastTime = At(10, 0);
  gFake.now = At(10, 1);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), -1);
  gFake.now = At(10, 11);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), -11);
  // No message, no warning, no end: nothing reaches the caller, and the
  // local screen got only the blank form of the hidden status lines.
  EXPECT_EQ(gFake.lineOutput, "");
  EXPECT_EQ(gFake.local.find("Carrier"), std::string::npos);
}

TEST_F(TimeAccountingTest, TheSubtractionIsStoredBackInSixteenBits) {
  // Done in 32 bits on the sign-extended value; the low 16 bits are kept.
  gLastTime = At(10, 0);
  gFake.now = At(10, 1);
  SetTimeLeft(-32768);
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), 32767);
  EXPECT_EQ(gDoorInfo.raw[door_field::TimeLeft], 0xFF);
  EXPECT_EQ(gDoorInfo.raw[door_field::TimeLeft + 1], 0x7F);

  gLastTime = At(10, 0);
  gFake.now = At(9, 59);  // 1439 minutes
  SetTimeLeft(-32000);
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), static_cast<int16_t>(static_cast<uint16_t>(-32000 - 1439)));
  EXPECT_EQ(TimeLeft(), 32097);
}

TEST_F(TimeAccountingTest, ALoadedValueAboveTheKeysBoundStillRunsDown) {
  SetTimeLeft(5000);
  gLastTime = At(10, 0);
  gFake.now = At(10, 2);
  UpdateTimeLeft();
  EXPECT_EQ(TimeLeft(), 4998);
}

TEST_F(TimeAccountingTest, OnlyTimeLeftOfTheRecordChanges) {
  for (int i = 0; i < kDoorInfoSize; ++i) gDoorInfo.raw[i] = static_cast<uint8_t>(i * 7);
  DoorInfo before = gDoorInfo;
  gLastTime = At(10, 0);
  gFake.now = At(10, 1);
  UpdateTimeLeft();
  for (int i = 0; i < kDoorInfoSize; ++i) {
    if (i == door_field::TimeLeft || i == door_field::TimeLeft + 1) continue;
    EXPECT_EQ(gDoorInfo.raw[i], before.raw[i]) << "byte " << i;
  }
}

// --- In the poll ---------------------------------------------------------

TEST_F(TimeAccountingTest, EveryPollRunsOneStep) {
  SetTimeLeft(20);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Poll());
  EXPECT_EQ(gFake.clockReadCount, 10);  // two readings per step
  EXPECT_EQ(TimeLeft(), 20);

  gFake.now = At(10, 3);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), 17);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), 17);
}

TEST_F(TimeAccountingTest, MinuteChangesBetweenPollsAddUp) {
  SetTimeLeft(100);
  uint16_t minutes[] = {0, 0, 1, 1, 1, 4, 4, 5, 59};
  for (uint16_t m : minutes) {
    gFake.now = At(10, m, 30);
    ASSERT_TRUE(Poll());
  }
  EXPECT_EQ(TimeLeft(), 41);
}

TEST_F(TimeAccountingTest, ReadFieldCountsWhileItWaits) {
  // Each wait of the line input moves the clock a minute on; the caller
  // types after three of them.
  SetTimeLeft(10);
  gFake.onWait = [] {
    gFake.now.Minute = static_cast<uint16_t>(gFake.now.Minute + 1);
    if (gFake.waits == 3) TypeOnKeyboard("\r");
  };
  CountedString text;
  ASSERT_EQ(FakeRun([&] { ReadField(27, 0, text); }), kFakeReturned);
  EXPECT_EQ(TimeLeft(), 7);
}

// --- Up and Down -----------------------------------------------------------

TEST_F(TimeAccountingTest, UpAddsAMinuteBelow999) {
  struct Case {
    int16_t before, after;
  } cases[] = {{998, 999}, {999, 999}, {1000, 1000}, {32767, 32767},
               {-3, -2},   {0, 1},     {-32768, -32767}, {45, 46}};
  for (const Case& c : cases) {
    SetTimeLeft(c.before);
    AddMinute();
    EXPECT_EQ(TimeLeft(), c.after) << c.before;
  }
}

TEST_F(TimeAccountingTest, DownTakesAMinuteAbove0) {
  struct Case {
    int16_t before, after;
  } cases[] = {{1, 0},   {0, 0},         {-3, -3}, {-32768, -32768},
               {45, 44}, {32767, 32766}, {1000, 999}};
  for (const Case& c : cases) {
    SetTimeLeft(c.before);
    TakeMinute();
    EXPECT_EQ(TimeLeft(), c.after) << c.before;
  }
}

TEST_F(TimeAccountingTest, UpAndDownKeysInThePoll) {
  SetTimeLeft(998);
  PollWithKey(kScanUp);
  EXPECT_EQ(TimeLeft(), 999);
  PollWithKey(kScanUp);
  EXPECT_EQ(TimeLeft(), 999);
  PollWithKey(kScanDown);
  EXPECT_EQ(TimeLeft(), 998);

  SetTimeLeft(1);
  PollWithKey(kScanDown);
  EXPECT_EQ(TimeLeft(), 0);
  PollWithKey(kScanDown);
  EXPECT_EQ(TimeLeft(), 0);

  SetTimeLeft(-3);
  PollWithKey(kScanDown);
  EXPECT_EQ(TimeLeft(), -3);
  PollWithKey(kScanUp);
  EXPECT_EQ(TimeLeft(), -2);
}

TEST_F(TimeAccountingTest, TheKeyIsServedBeforeTheStepOfTheSamePoll) {
  // At 999 with a minute passing: Up leaves 999 and the step makes 998;
  // the other order (998, then Up) would give 999.
  SetTimeLeft(999);
  gFake.now = At(10, 1);
  PollWithKey(kScanUp);
  EXPECT_EQ(TimeLeft(), 998);

  // Down at 1 with a minute passing: Down makes 0, then the step -1; the
  // other order (0, then Down at its bound) would give 0.
  SetTimeLeft(1);
  gFake.now = At(10, 2);
  PollWithKey(kScanDown);
  EXPECT_EQ(TimeLeft(), -1);
}

TEST_F(TimeAccountingTest, TheCallerCannotSendTheKeys) {
  // Bytes from the caller's line are data, whatever their value.
  gDoorInfo.raw[door_field::Baud] = 1;
  SetTimeLeft(45);
  TypeOnLine(std::string("\x48\x50\x00\x48", 4));
  for (int i = 0; i < 4; ++i) {
    PolledInput input;
    ASSERT_EQ(FakeRun([&] { input = PollInput(StatusRedraw::WhenDue); }), kFakeReturned);
    EXPECT_TRUE(input.got);
  }
  EXPECT_EQ(TimeLeft(), 45);
}

TEST_F(TimeAccountingTest, AFailedLoadStartsAtZeroAndCountsBelow) {
  // gDoorInfo all zero: TimeLeft 0, a local call.
  gFake.now = At(10, 0);
  MarkStartTime();
  gFake.now = At(10, 2);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(TimeLeft(), -2);
}

}  // namespace
