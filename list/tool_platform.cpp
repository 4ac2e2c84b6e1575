// The two platform services that the nodes' lock wait needs, for a tool
// that runs without the door's devices: the clock for its time-out and the
// sleep between its looks.
#include <ctime>

#include "platform/platform.h"

int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMs(int ms) {
  if (ms <= 0) return;
  timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}
