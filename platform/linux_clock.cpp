// The local time of day, as TZ sets it.
#include <ctime>

#include "platform/platform.h"

DosTime ClockRead() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  return DosTime{static_cast<uint16_t>(local.tm_hour),
                 static_cast<uint16_t>(local.tm_min),
                 static_cast<uint16_t>(local.tm_sec),
                 static_cast<uint16_t>(ts.tv_nsec / 10000000)};
}
