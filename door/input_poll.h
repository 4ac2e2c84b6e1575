#pragma once
// The input poll, which is also the door's heartbeat: one look at the
// caller's line and the local keyboard, and with it the sysop's keys (F1's
// chat runs inside the poll that saw it), the time accounting, the status
// lines and the carrier.
#include <cstdint>

// One look at the caller's line and the local keyboard, without waiting.
// Gives 1 when the byte came from the caller; `got` says whether a byte is
// handed back in `inByte` (kNoByte when there is none).
uint8_t PollInput(uint8_t force, uint8_t& inByte, uint8_t& got);
// A poll that, when it found nothing, then sleeps until there may be
// something (input, a hang-up, the next minute, a quarter second).
uint8_t PollOrIdle(uint8_t force, uint8_t& inByte, uint8_t& got);
