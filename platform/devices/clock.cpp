// The clock of platform.h: the local time of day (ClockRead), the
// monotonic clock (MonotonicMs) and the pause (PauseMs). The one
// definition of each, for the door and for the sysop's tools that run
// without the door's devices (the unit tests link the fake's instead).
//
// The local time of day is CLOCK_REALTIME as TZ sets it (localtime_r). The
// conversion to local time is made once a minute: within the local minute
// it last gave, the time is that minute and the seconds since it began.
// The door reads the clock several times in every poll, and so touches the
// time zone data only when the minute changes.
#include <ctime>

#include "platform/devices/clock.h"
#include "platform/host/machine_clock.h"
#include "platform/platform.h"

namespace {

struct LocalMinute {
  time_t start = -1;  // the second at which the minute began
  uint16_t hour = 0;
  uint16_t minute = 0;
};
LocalMinute current;

// The real time now, with `current` made to hold its local minute.
timespec Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (current.start < 0 || ts.tv_sec < current.start ||
      ts.tv_sec >= current.start + 60) {
    tm local;
    localtime_r(&ts.tv_sec, &local);
    int second = local.tm_sec < 60 ? local.tm_sec : 59;  // a leap second
    current = {ts.tv_sec - second, static_cast<uint16_t>(local.tm_hour),
               static_cast<uint16_t>(local.tm_min)};
  }
  return ts;
}

}  // namespace

DosTime ClockRead() {
  timespec ts = Now();
  return DosTime{current.hour, current.minute,
                 static_cast<uint16_t>(ts.tv_sec - current.start),
                 static_cast<uint16_t>(ts.tv_nsec / 10000000)};
}

int MsToNextMinute() {
  timespec ts = Now();
  int64_t intoMinute =
      static_cast<int64_t>(ts.tv_sec - current.start) * 1000 + ts.tv_nsec / 1000000;
  int64_t left = 60000 - intoMinute + 1;
  return left > 0 ? static_cast<int>(left) : 1;
}

int64_t MonotonicMs() { return MonotonicClockMs(); }

void PauseMs(int ms) { SleepMs(ms); }
