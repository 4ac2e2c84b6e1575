#pragma once
// The local clock, for the wait (ClockRead, MonotonicMs and PauseMs are
// declared in platform/platform.h).

// Milliseconds until the local clock's next minute begins (at least 1).
int MsToNextMinute();
