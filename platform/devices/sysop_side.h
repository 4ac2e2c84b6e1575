#pragma once
// The sysop's side of the door: the local console and the attached
// consoles together. What the door draws goes to every screen, and the
// keyboard buffer (KeyPeek, KeyTake in platform.h) holds the local
// keyboard's keys, then the consoles'.

// The local screen first, then every attached console from its picture;
// only a change is drawn to the consoles (one that attaches or catches up
// is drawn by the consoles themselves).
void SysopSideFlush();
// A key is there to be taken, from the local keyboard or an attached console.
bool SysopSideHasKeys();
// How long the wait may sleep while an ESC, local or an attached console's, is
// being told apart from the start of a sequence; -1 while none is.
int SysopSideEscapeWaitMs();
