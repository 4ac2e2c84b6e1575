#pragma once
// The input poll, which is also the door's heartbeat: one look at the
// caller's line and the local keyboard, and with it the sysop's keys (F1's
// chat runs inside the poll that saw it), the time accounting, the status
// lines and the carrier.
#include <cstdint>

#include "door/caller_io.h"

// Whether a poll redraws the status lines whatever it sees, or only when
// something on them changed (StatusRedrawDue).
enum class StatusRedraw : uint8_t { WhenDue, Now };

// What one poll took.
struct PolledInput {
  bool got = false;         // a byte was taken (a typed FFh is kNoByte too)
  bool fromCaller = false;  // it came from the caller's line
  uint8_t byte = kNoByte;   // the byte, kNoByte when none was taken
};

// One look at the caller's line and the local keyboard, without waiting.
PolledInput PollInput(StatusRedraw redraw);
// What ends a wait for a byte besides the byte.
enum class AwaitUntil : uint8_t {
  Byte,               // a field's: only a byte
  ByteOrChatClosed,   // the chat's: also F1, closing it (nothing taken)
};

// Polls until a byte comes (a typed FFh is passed over), redrawing the
// status lines when due; after a poll that found nothing it sleeps in
// WaitForInput (epoll_wait) until there may be something (input, a
// hang-up, the next minute, a source's own deadline).
PolledInput AwaitByte(AwaitUntil until);
