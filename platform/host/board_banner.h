#pragma once
// What a board sends first, read by a prober that refuses every telnet
// option (RFC 854/855: each WILL gets DONT, each DO gets WONT, once per
// option and direction, so that no two programs loop) and keeps the first
// line the board shows, for a sysop's listing.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kBannerChars = 80;

struct BoardBanner {
  uint8_t parse = 0;          // where in a telnet command or escape sequence
  uint8_t verb = 0;           // WILL/WONT/DO/DONT awaiting its option
  bool refusedWill[256] = {};  // options already refused, per direction
  bool refusedDo[256] = {};
  uint8_t escape = 0;          // 1 after ESC, 2 inside ESC [ ... (shown as one '?')
  size_t chars = 0;            // characters in `line`
  std::string line;            // UTF-8: the line so far, sanitised
  bool done = false;           // a line end after some shown character, or 80 of them
};

// Feeds `n` received bytes; the refusals to send back are appended to
// `replies`. Once `done`, further bytes change nothing. Empty lines before
// the first shown character are skipped. Control bytes are shown as '?',
// an escape sequence (ESC [ ... final byte, or ESC and one byte) as one
// '?', bytes from 80h on as their CP437 glyphs.
void FeedBanner(BoardBanner& b, const uint8_t* bytes, size_t n, std::string& replies);
