#include "door/status_lines.h"

#include "door/sysop_keys.h"

uint8_t StatusMode = 0;
uint8_t StatusBlanked = 0;

void ToggleStatusMode() { StatusMode = StatusMode == 0 ? 1 : 0; }

void DrawStatus(uint8_t) {}

bool StatusRedrawDue(int scan, uint8_t force, int16_t timeBefore,
                     int16_t timeAfter, uint8_t row, uint8_t inByte) {
  return scan == kScanUp || scan == kScanDown || force != 0 ||
         timeBefore != timeAfter || (row > 23 && inByte == '\r') ||
         scan == kScanF10;
}
