// A short sleep that a signal ends: nanosleep is never restarted after a
// handler, whatever its flags.
#include <ctime>

#include "platform/platform.h"

void PauseMs(int ms) {
  if (ms <= 0) return;
  timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}
