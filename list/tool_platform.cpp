// The two platform services that the nodes' lock wait needs, for a tool
// that runs without the door's devices: the clock for its time-out and the
// sleep between its looks.
#include "platform/host/monotonic_clock.h"
#include "platform/host/short_sleep.h"
#include "platform/platform.h"

int64_t MonotonicMs() { return MonotonicClockMs(); }

void PauseMs(int ms) { SleepMs(ms); }
