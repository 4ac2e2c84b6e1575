/*
 * Splits the milliseconds for nanosleep: 1500 becomes 1 s and 500000000 ns.
 */
#include "platform/host/short_sleep.h"

#include <ctime>

void SleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}
