// Output owed to both sides, sent before the door does something long
// (waiting for another node, rebuilding the screens).
#include "platform/devices/line.h"
#include "platform/devices/sysop_side.h"
#include "platform/platform.h"

void FlushOutput() {
  LineFlushOutput();
  SysopSideFlush();
}
