#pragma once
// The PC's code page 437 as Unicode, both ways. A constant table of the
// project's: every byte has a glyph, the low control bytes included.
#include <cstdint>
#include <string>

// The glyph of CP437 byte `b` (0x00 shows as a blank, 0x01 as ☺, 0x7F as ⌂).
char32_t Cp437ToUnicode(uint8_t b);
// The CP437 byte that shows `cp`, or -1 when CP437 has no such character.
// ASCII maps to itself; U+00A0 maps to 0xFF.
int UnicodeToCp437(char32_t cp);
// Appends `cp` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
