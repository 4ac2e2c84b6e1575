#pragma once
// The machine's clocks and a short sleep, for code that runs without the
// door's devices (the sysop's tools, the host's services): the monotonic
// clock (CLOCK_MONOTONIC) for time-outs, the calendar time in UTC
// (CLOCK_REALTIME) as the sysop's files write it, ISO 8601
// "2027-01-04T02:08:39Z", and nanosleep.
#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds on CLOCK_MONOTONIC, since an arbitrary start (the boot, on
// Linux): it never goes back when the wall clock is set.
int64_t MonotonicClockMs();

// Sleeps `ms` milliseconds (none for 0 or less); a signal ends it sooner
// (nanosleep is never restarted after a handler, whatever its flags).
void SleepMs(int ms);

// Seconds since 1970-01-01T00:00:00Z (CLOCK_REALTIME).
int64_t UtcNowSeconds();
std::string UtcIsoText(int64_t seconds);
// Reads exactly the form UtcIsoText writes; false for anything else.
bool ReadUtcIso(std::string_view text, int64_t& seconds);
