#pragma once
// A short sleep: the door's pause, and the one of a tool that runs without
// the door's devices.

// Sleeps `ms` milliseconds (none for 0 or less); a signal ends it sooner
// (nanosleep is never restarted after a handler, whatever its flags).
void SleepMs(int ms);
