#include "platform/charset/charset_probe.h"

namespace {

constexpr int kMostDigits = 4;

// Whether `b` goes on the report held so far (ESC [ R1 ; C1 R, numbers of
// 1 to 4 digits); `ends` when it is the final R.
bool GoesOn(const ProbeReply& p, uint8_t b, bool& ends) {
  ends = false;
  if (p.count == 0) return b == 0x1B;
  if (p.count == 1) return b == '[';
  int digits = 0;
  bool semicolon = false;
  for (int i = 2; i < p.count; ++i) {
    if (p.held[i] == ';') {
      semicolon = true;
      digits = 0;
    } else {
      ++digits;
    }
  }
  bool isDigit = b >= '0' && b <= '9';
  if (isDigit) return digits < kMostDigits;
  if (b == ';') return !semicolon && digits > 0;
  if (b == 'R') return ends = semicolon && digits > 0;
  return false;
}

int ColumnOf(const ProbeReply& p) {
  int column = 0;
  bool afterSemicolon = false;
  for (int i = 2; i < p.count; ++i) {
    uint8_t b = p.held[i];
    if (b == ';') afterSemicolon = true;
    else if (afterSemicolon && b >= '0' && b <= '9') column = column * 10 + (b - '0');
  }
  return column;
}

void HeldAreTyped(ProbeReply& p, std::string& typed) {
  typed.append(reinterpret_cast<const char*>(p.held), p.count);
  p.count = 0;
}

}  // namespace

bool ProbeReplyFeed(ProbeReply& p, const uint8_t* bytes, size_t n, std::string& typed) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (p.done) {
      typed += static_cast<char>(b);
      continue;
    }
    bool ends = false;
    if (GoesOn(p, b, ends)) {
      p.held[p.count++] = b;
      if (ends) {
        p.column = ColumnOf(p);
        p.done = true;
        p.count = 0;
      }
      continue;
    }
    // No report after all: what was held is typed, and this byte starts
    // afresh (it may be an ESC that begins the report).
    bool wasHeld = p.count > 0;
    HeldAreTyped(p, typed);
    if (wasHeld) {
      --i;
      continue;
    }
    typed += static_cast<char>(b);
  }
  return p.done;
}

void ProbeReplyGiveUp(ProbeReply& p, std::string& typed) {
  if (!p.done) HeldAreTyped(p, typed);
}
