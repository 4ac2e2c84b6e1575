#pragma once
// Programs the sysop runs (RunProgram, in platform.h), as the start sees
// them.
#include <cstdint>

// When the latest program run ended (monotonic milliseconds); 0: none has.
// While a program runs the door takes no keys, and its run counts as the
// sysop's: the idle count starts anew at its end.
int64_t ProgramLastEndMs();
