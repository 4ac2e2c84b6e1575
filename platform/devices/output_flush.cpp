// Output owed to both sides, sent before the door does something long
// (waiting for another node, rebuilding the screens).
#include "platform/devices/console.h"
#include "platform/devices/line.h"
#include "platform/platform.h"

void FlushOutput() {
  LineFlushOutput();
  ConsoleFlush();
}
