#pragma once
// The byte classes of a control sequence (ESC [ ... final), as ECMA-48
// sets them: parameter bytes 30h-3Fh, then intermediate bytes 20h-2Fh,
// then one final byte 40h-7Eh.
#include <cstdint>

constexpr bool IsCsiParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsCsiIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsCsiFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// A byte between ESC [ and the final byte: a parameter or an intermediate.
constexpr bool IsCsiBodyByte(uint8_t b) {
  return IsCsiParameterByte(b) || IsCsiIntermediateByte(b);
}
