// The door's pause is the tools' short sleep: a signal ends it sooner.
#include "platform/host/short_sleep.h"
#include "platform/platform.h"

void PauseMs(int ms) { SleepMs(ms); }
