/*
 * Runs a state machine over a byte stream, copying the characters and the few control sequences a
 * drawing needs and swallowing the rest. FilterDrawing hands each byte to the function for
 * f.state, which may append to `out` and sets the state for the next byte. All of that lives in
 * the DrawingFilter, so a sequence split between two calls goes on where it stopped, and each
 * stream needs a filter of its own. ShownSafely stands apart: it keeps nothing between calls and
 * marks what it refuses.
 */
#include "platform/terminal/drawing_filter.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t kBs = 0x08, kLf = 0x0A, kCr = 0x0D, kCan = 0x18, kSub = 0x1A, kEsc = 0x1B,
                  kDel = 0x7F, kBel = 0x07;

bool IsControl(char32_t cp) { return cp < 0x20 || cp == kDel || (cp >= 0x80 && cp < 0xA0); }

// The CSI finals the door's renderer needs: cursor, erase, colours.
bool PassableFinal(uint8_t b) { return b != 0 && std::strchr("HfABCDJKm", b) != nullptr; }

bool StartsString(uint8_t b) { return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

// What every sequence state does alike with a byte; true when the byte is
// dealt with.
bool InsideAnySequence(DrawingFilter& f, uint8_t b) {
  // ESC, CAN and SUB are below 20h themselves, so they must be tested before the branch that drops
  // control bytes.
  if (b == kEsc) {
    f.state = FilterState::Escape;
  } else if (b == kCan || b == kSub || b >= 0x80) {
    f.state = FilterState::Text;
  } else if (b < 0x20 || b == kDel) {
    // dropped; the sequence goes on
  } else {
    return false;
  }
  return true;
}

void AfterEscape(DrawingFilter& f, uint8_t b) {
  if (InsideAnySequence(f, b)) return;
  if (b == '[') {
    f.state = FilterState::Csi;
    f.params.clear();
    f.passable = true;
  } else if (StartsString(b)) {
    f.state = FilterState::String;
  } else if (b < 0x30) {
    f.state = FilterState::Intermediate;
  } else {
    f.state = FilterState::Text;  // a two-byte sequence, dropped
  }
}

void InIntermediate(DrawingFilter& f, uint8_t b) {
  if (InsideAnySequence(f, b)) return;
  if (b >= 0x30) f.state = FilterState::Text;  // its final byte
}

void InCsi(DrawingFilter& f, uint8_t b, std::string& out) {
  if (InsideAnySequence(f, b)) return;
  if (b >= 0x40) {
    // Nothing goes out before the final byte: ESC [ 1;31m is written whole at its 'm', while ESC [
    // ?25h is swallowed, as '?' has cleared `passable`.
    if (f.passable && PassableFinal(b)) {
      out += "\x1b[";
      out += f.params;
      out += static_cast<char>(b);
    }
    f.state = FilterState::Text;
    return;
  }
  bool parameter = (b >= '0' && b <= '9') || b == ';';
  if (parameter && f.params.size() < kFilterParamsMax) {
    f.params += static_cast<char>(b);
  } else {
    // Only marks the sequence: leaving the state here would let the bytes still to come show as
    // text.
    f.passable = false;
  }
}

// Does without InsideAnySequence, since a byte of 80h or more, such as UTF-8 in a title, is part
// of the string and must not end it.
void InString(DrawingFilter& f, uint8_t b) {
  if (b == kEsc) f.state = FilterState::Escape;  // perhaps its ST
  if (b == kBel || b == kCan || b == kSub) f.state = FilterState::Text;
}

void InText(DrawingFilter& f, uint8_t b, std::string& out) {
  Utf8Result r = Utf8Step(f.utf8, b);
  // The byte that broke off a character is not used up yet: an ESC after a lone E2h must be
  // stepped again, or the sequence it begins would show as text.
  if (r.status == Utf8Status::NotUtf8 && r.retry) r = Utf8Step(f.utf8, b);
  if (r.status != Utf8Status::Character) return;
  char32_t cp = r.codePoint;
  if (cp == kEsc) {
    f.state = FilterState::Escape;
  } else if (!IsControl(cp) || cp == kCr || cp == kLf || cp == kBs) {
    AppendUtf8(out, cp);
  }
}

}  // namespace

void FilterDrawing(DrawingFilter& f, std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (f.state) {
      case FilterState::Text: InText(f, b, out); break;
      case FilterState::Escape: AfterEscape(f, b); break;
      case FilterState::Intermediate: InIntermediate(f, b); break;
      case FilterState::Csi: InCsi(f, b, out); break;
      case FilterState::String: InString(f, b); break;
    }
  }
}

std::string ShownSafely(std::string_view text) {
  std::string shown;
  Utf8Decoder d = {};
  auto take = [&](const Utf8Result& r) {
    if (r.status == Utf8Status::NotUtf8) shown.append(r.heldCount, '?');
    if (r.status != Utf8Status::Character) return;
    if (IsControl(r.codePoint)) shown += '?';
    else AppendUtf8(shown, r.codePoint);
  };
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    Utf8Result r = Utf8Step(d, b);
    take(r);
    if (r.status == Utf8Status::NotUtf8 && r.retry) take(Utf8Step(d, b));
  }
  // A text that ends inside a character still has bytes held; this accounts for them.
  take(Utf8Cut(d));
  return shown;
}
