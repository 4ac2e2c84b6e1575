#include "platform/terminal/drawing_filter.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t kBs = 0x08, kLf = 0x0A, kCr = 0x0D, kCan = 0x18, kSub = 0x1A, kEsc = 0x1B,
                  kDel = 0x7F;

bool IsControl(char32_t cp) { return cp < 0x20 || cp == kDel || (cp >= 0x80 && cp < 0xA0); }

// The CSI finals the door's renderer needs: cursor, erase, colours.
bool PassableFinal(uint8_t b) { return b != 0 && std::strchr("HfABCDJKm", b) != nullptr; }

// Every sequence ECMA-48 has, so that each is known and dropped whole.
constexpr EscapeGrammar kNodeGrammar = {.escapeFinals = true, .controlStrings = true};

// A CSI of digits and ';' only, no more of them than kept.
bool Passable(const EscapeScanner& e) {
  return e.introducer == '[' && !e.odd && e.privateMarker == 0 &&
         e.length <= kFilterParamsMax && PassableFinal(e.final);
}

void PassCsi(const EscapeScanner& e, std::string& out) {
  out += "\x1b[";
  out.append(reinterpret_cast<const char*>(e.body), e.length);
  out += static_cast<char>(e.final);
}

// Inside any sequence CAN, SUB and a byte of 80h or more (which no
// control string hands back) abandon it; the other C0 controls and DEL
// are dropped and it goes on.
void SequenceByte(DrawingFilter& f, uint8_t b, std::string& out) {
  switch (EscapeStep(f.escape, b, kNodeGrammar)) {
    case EscapeByte::End:
      if (Passable(f.escape)) PassCsi(f.escape, out);
      break;
    case EscapeByte::Foreign:
      if (b == kCan || b == kSub || b >= 0x80) EscapeReset(f.escape);
      break;
    case EscapeByte::Text:
    case EscapeByte::Begin:
    case EscapeByte::Inside: break;
  }
}

void InText(DrawingFilter& f, uint8_t b, std::string& out) {
  Utf8Result r = Utf8Step(f.utf8, b);
  if (r.status == Utf8Status::NotUtf8 && r.retry) r = Utf8Step(f.utf8, b);
  if (r.status != Utf8Status::Character) return;
  char32_t cp = r.codePoint;
  if (cp == kEsc) {
    EscapeStep(f.escape, kEsc, kNodeGrammar);  // a sequence begins
  } else if (!IsControl(cp) || cp == kCr || cp == kLf || cp == kBs) {
    AppendUtf8(out, cp);
  }
}

}  // namespace

void FilterDrawing(DrawingFilter& f, std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (f.escape.state == EscapeState::Text) {
      InText(f, b, out);
    } else {
      SequenceByte(f, b, out);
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
