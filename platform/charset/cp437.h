#pragma once
// The PC's code page 437 as Unicode, both ways. A constant table of the
// project's: every byte has a glyph, the low control bytes included.
#include <cstdint>
#include <string>
#include <string_view>

// The glyph of CP437 byte `b` (0x00 shows as a blank, 0x01 as ☺, 0x7F as ⌂).
char32_t Cp437ToUnicode(uint8_t b);
// The CP437 byte that shows `cp`, or -1 when CP437 has no such character.
// ASCII maps to itself; U+00A0 maps to 0xFF.
int UnicodeToCp437(char32_t cp);
// Appends `cp` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// CP437 text in UTF-8 for the sysop's terminal, each control byte (00h-1Fh,
// 7Fh) as '?': a caller's name can send no escape sequence there.
std::string ShownCp437(std::string_view cp437);

// --- UTF-8 read a byte at a time ------------------------------------------
// For text that may hold bytes that are not UTF-8 (a PC program's line
// drawing, a caller's CP437 terminal): each byte fed gives one result.
//
//   Utf8Decoder d{};
//   for (uint8_t b : bytes) {
//     Utf8Result r = Utf8Step(d, b);
//     if (r.status == Utf8Status::NotUtf8 && r.retry) { use r.held; r = Utf8Step(d, b); }
//     ...
//   }
//
// Only shortest forms of U+0000 to U+10FFFF, surrogates excluded, are
// characters; a byte that can't go on the character begun ends it as
// not UTF-8.

struct Utf8Decoder {
  uint8_t held[4];  // the bytes of the character begun
  uint8_t count;    // how many are held (0: none begun)
  uint8_t length;   // how many it takes in all
};

enum class Utf8Status : uint8_t {
  NeedMore,   // the byte was taken: the character goes on
  Character,  // the byte ended a whole character (ASCII is one by itself)
  NotUtf8,    // the bytes in `held` form no character
};

struct Utf8Result {
  Utf8Status status;
  char32_t codePoint;  // Character: the character
  int cp437;           // Character: its CP437 byte, or -1 when CP437 lacks it
  uint8_t held[4];     // NotUtf8: the bytes that form no character, in order
  uint8_t heldCount;
  // NotUtf8: the byte fed was not taken (it may begin a character of its
  // own); feed it again. False when it is itself in `held`.
  bool retry;
};

// Feeds one byte.
Utf8Result Utf8Step(Utf8Decoder& d, uint8_t byte);
// The text ends here (or the wait for the rest ran out): a character begun
// is not UTF-8; gives its bytes (heldCount 0 when none was begun) and
// starts afresh.
Utf8Result Utf8Cut(Utf8Decoder& d);
