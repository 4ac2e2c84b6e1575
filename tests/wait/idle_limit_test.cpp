// The idle limit of the real devices, on a clock of the test's own: when
// the bell and the end come, what a key does to them, and that the wait's
// sleep lasts until the next of them and no shorter.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/devices/idle_limit.h"
#include "platform/devices/process.h"
#include "platform/platform.h"
#include "tests/support/scratch_home.h"

namespace {

int64_t nowMs = 0;
int64_t latestKeyMs = 0;
std::string diagnosed;

int64_t LatestKey() { return latestKeyMs; }

constexpr int64_t kMinute = 60000;

// DIALROLL_IDLE_MINUTES is given back as it was after each test.
class IdleClock : public ::testing::Test {
 protected:
  // Starts the limit with `value` at `startMs` on the test's clock.
  void StartAt(const char* value, int64_t startMs) {
    env_.Put("DIALROLL_IDLE_MINUTES", value);
    nowMs = startMs;
    latestKeyMs = 0;
    diagnosed.clear();
    IdleLimitStart(LatestKey);
  }
  SavedEnvironment env_;
};

}  // namespace

int64_t MonotonicMs() { return nowMs; }

void Diagnose(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  diagnosed += std::string(text) + "\n";
}

// Five minutes: the bell at four, once; the end at five. The sleep lasts
// until the next of them: no wake-up between.
TEST_F(IdleClock, BellAMinuteBeforeTheEndAndTheSleepUntilEach) {
  StartAt("5", 1000);
  EXPECT_EQ(IdleLimitMinutes(), 5);
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  EXPECT_EQ(IdleLimitLongestSleepMs(), 4 * kMinute + 1);
  nowMs = 1000 + 4 * kMinute - 1;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  EXPECT_EQ(IdleLimitLongestSleepMs(), 2);
  nowMs = 1000 + 4 * kMinute;
  EXPECT_EQ(IdleLimitStep(), IdleStep::Bell);
  EXPECT_EQ(IdleLimitStep(), IdleStep::None) << "one bell for one silence";
  EXPECT_EQ(IdleLimitLongestSleepMs(), kMinute + 1);
  nowMs = 1000 + 5 * kMinute - 1;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  nowMs = 1000 + 5 * kMinute;
  EXPECT_EQ(IdleLimitStep(), IdleStep::End);
  // The door ends at this poll: no sleep is cut short for it any more.
  EXPECT_EQ(IdleLimitLongestSleepMs(), -1);
  EXPECT_EQ(diagnosed, "");
}

// A key starts the silence anew, before or after the bell; the bell comes
// again a minute before the new end.
TEST_F(IdleClock, AKeyStartsTheCountAnew) {
  StartAt("5", 0);
  nowMs = latestKeyMs = 3 * kMinute;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  EXPECT_EQ(IdleLimitLongestSleepMs(), 4 * kMinute + 1);
  nowMs = 7 * kMinute;
  EXPECT_EQ(IdleLimitStep(), IdleStep::Bell);
  nowMs = latestKeyMs = 7 * kMinute + 500;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  nowMs = 11 * kMinute + 500;
  EXPECT_EQ(IdleLimitStep(), IdleStep::Bell);
  nowMs = 12 * kMinute + 499;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  nowMs = 12 * kMinute + 500;
  EXPECT_EQ(IdleLimitStep(), IdleStep::End);
}

// A device's latest key from before the start (0: none yet) counts from
// the start; one minute's limit rings the bell as the silence begins.
TEST_F(IdleClock, OneMinuteRingsAtOnceAndCountsFromTheStart) {
  StartAt("1", 5 * kMinute);
  EXPECT_EQ(IdleLimitStep(), IdleStep::Bell);
  EXPECT_EQ(IdleLimitLongestSleepMs(), kMinute + 1);
  nowMs = 6 * kMinute - 1;
  EXPECT_EQ(IdleLimitStep(), IdleStep::None);
  nowMs = 6 * kMinute;
  EXPECT_EQ(IdleLimitStep(), IdleStep::End);
}

// Unset, empty or 0: no limit, and no deadline in the wait. Any other
// value that is not a number from 0 to 1440 is named and counts as unset.
TEST_F(IdleClock, ValuesOfTheSetting) {
  const struct {
    const char* value;
    int minutes;
    bool named;
  } cases[] = {
      {nullptr, 0, false}, {"", 0, false},     {"0", 0, false},     {"1", 1, false},
      {"1440", 1440, false}, {"0007", 7, false}, {"1441", 0, true}, {"-3", 0, true},
      {"5 ", 0, true},      {"+5", 0, true},    {"99999", 0, true}, {"x", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    StartAt(c.value, 0);
    EXPECT_EQ(IdleLimitMinutes(), c.minutes);
    EXPECT_EQ(diagnosed.empty(), !c.named) << diagnosed;
    if (c.minutes == 0) {
      nowMs = 10000 * kMinute;
      EXPECT_EQ(IdleLimitStep(), IdleStep::None);
      EXPECT_EQ(IdleLimitLongestSleepMs(), -1);
    }
  }
  StartAt("1441", 0);
  EXPECT_EQ(diagnosed,
            "DIALROLL_IDLE_MINUTES=1441 is not a number of minutes from 0 to 1440: "
            "no idle limit\n");
}
