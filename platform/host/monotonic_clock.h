#pragma once
// The machine's monotonic clock, for timeouts: it never goes back when the
// wall clock is set.
#include <cstdint>

// Milliseconds since an arbitrary start (the boot, on Linux).
int64_t MonotonicClockMs();
