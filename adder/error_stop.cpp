#include "adder/error_stop.h"

#include <cstdio>

#include "platform/platform.h"

void ErrorStop(int error, uint16_t place) {
  char message[48];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n",
                error, kFlowSegment, place);
  ConsoleWriteDirect(message);
  PlatformExit(error);
}

void CheckDos(int error, uint16_t place) {
  if (error != 0) ErrorStop(error, place);
}
