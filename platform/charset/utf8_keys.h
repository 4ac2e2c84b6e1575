#pragma once
// The caller's keys on a line not marked utf8:. A host that turns the
// door's CP437 into its caller's UTF-8 passes his keys on as they come, so
// a UTF-8 terminal's keys arrive as UTF-8 on any line: a whole UTF-8
// sequence of a character that CP437 has at 80h-FFh is that one CP437 byte
// (C3 BCh is ü, 81h); every other byte is itself, a CP437 character. A lead
// byte waits for the rest of its sequence: when a byte that is no
// continuation comes, or none comes within kUtf8KeyWaitMs, the bytes held
// count as themselves.
#include <cstddef>
#include <cstdint>

#include "platform/charset/cp437.h"

constexpr int kUtf8KeyWaitMs = 250;
// What one call may give beyond the bytes it is fed: the bytes held from
// before.
constexpr size_t kUtf8KeysHeldMost = 3;

struct Utf8Keys {
  Utf8Decoder decoder = {};
  int64_t lastByteMs = 0;  // when the last held byte came
};

// Reads `n` bytes that came at `nowMs` into `out` (room for n +
// kUtf8KeysHeldMost bytes, apart from `in`): gives how many it wrote.
size_t Utf8KeysRead(Utf8Keys& k, const uint8_t* in, size_t n, uint8_t* out, int64_t nowMs);
// How long the held bytes may still wait for the rest, from `nowMs`: 0 when
// their time is up, -1 when none are held.
int Utf8KeysWaitMs(const Utf8Keys& k, int64_t nowMs);
// Once their time is up, gives the held bytes as themselves (into `out`,
// room kUtf8KeysHeldMost): gives how many; 0 while they may still wait.
size_t Utf8KeysSettle(Utf8Keys& k, uint8_t* out, int64_t nowMs);
