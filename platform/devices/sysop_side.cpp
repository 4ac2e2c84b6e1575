// The local console and the attached consoles as one screen and one
// keyboard buffer.
#include "platform/devices/sysop_side.h"

#include "platform/devices/attached_consoles.h"
#include "platform/devices/local_console.h"
#include "platform/platform.h"

void SysopSideFlush() {
  ConsoleFlush();
  if (ConsoleTakeChanged()) AttachedDraw();  // nothing when none is attached
}

bool SysopSideHasKeys() { return KeyboardHasKeys() || AttachedKeysWaiting(); }

int SysopSideEscapeWaitMs() {
  int attached = AttachedEscapeWaitMs();
  int local = KeyboardEscapeWaitMs();
  if (local < 0) return attached;
  return attached >= 0 && attached < local ? attached : local;
}

uint16_t KeyPeek() {
  uint16_t key = KeyboardPeek();
  return key != kNoKey ? key : AttachedKeyPeek();
}

// The key a peek has just seen is taken without a second look at the
// keyboard: it is read only while neither side holds a key.
uint16_t KeyTake() {
  if (!KeyboardHasKeys() && AttachedKeyPeek() == kNoKey) KeyboardPeek();
  return KeyboardHasKeys() ? KeyboardTake() : AttachedKeyTake();
}
