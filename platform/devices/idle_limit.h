#pragma once
// The idle limit (DIALROLL_IDLE_MINUTES): how long a call may go without a
// key. IdleLimitStep and IdleLimitMinutes, which the door calls, are in
// platform.h. The limit knows no device: the start (lifecycle.cpp) hands it
// the moment of the latest key, whichever device saw it.
#include <cstdint>

// Reads the setting (a value that is not a number from 0 to 1440 is named
// on standard error and counts as unset) and starts the count now.
// `latestKeyMs` gives the monotonic time of the latest key, or any time
// before the start when none has come.
void IdleLimitStart(int64_t (*latestKeyMs)());
// The limit as a source of the wait (wait.h): the sleep lasts no longer
// than until the next step (the bell, the end); -1 without a limit, or
// once the end is due (the door ends at its next poll).
int IdleLimitLongestSleepMs();
