// The filter between a node's drawing and the sysop's terminal
// (dialroll-console), and the listing's texts.
//
// The input is what a process on a node's socket sends. Checked:
// - fed whole, one byte at a time and in random pieces, the same comes out;
// - a reference that reads the whole input with look-ahead (each sequence
//   scanned to its end by index, UTF-8 checked against the table of
//   well-formed byte sequences) gives the same;
// - what comes out is only printable text, CR, LF, BS, well-formed UTF-8
//   without C1 controls, and ESC [ digits-and-';' with a final of
//   H f A B C D J K m; filtered again it is unchanged;
// - the listing's text has no control character and is well-formed UTF-8;
// - the door's own drawing (the screen model fed with the input, drawn by
//   the renderer at a terminal size the input gives, whole and then what
//   changed) passes unchanged.
#include <string>

#include "fuzz_support.h"
#include "platform/terminal/drawing_filter.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/screen_render.h"

namespace {

constexpr uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kBel = 0x07;

// --- Reference ----------------------------------------------------------

// The well-formed UTF-8 byte sequences of more than one byte: the lead's
// range, the length, and the second byte's range (the rest 80h-BFh).
struct Utf8Row {
  uint8_t leadLow, leadHigh;
  size_t length;
  uint8_t secondLow, secondHigh;
};
constexpr Utf8Row kUtf8Rows[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

uint8_t At(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The length of the character at `i` (lead 80h or more), or 0 and in
// `drop` how many bytes form no character: the lead and the bytes that
// fitted after it.
size_t CharLength(const std::string& s, size_t i, size_t& drop) {
  drop = 1;
  for (const Utf8Row& row : kUtf8Rows) {
    if (At(s, i) < row.leadLow || At(s, i) > row.leadHigh) continue;
    if (i + 1 >= s.size() || At(s, i + 1) < row.secondLow || At(s, i + 1) > row.secondHigh)
      return 0;
    size_t k = 2;
    while (k < row.length && i + k < s.size() && (At(s, i + k) & 0xC0) == 0x80) ++k;
    if (k == row.length) return k;
    drop = k;
    return 0;
  }
  return 0;
}

// A two-byte character of U+0080..U+009F: a C1 control.
bool IsC1(const std::string& s, size_t i) { return At(s, i) == 0xC2 && At(s, i + 1) < 0xA0; }

bool Ignored(uint8_t b) { return (b < 0x20 && b != kEsc && b != kCan && b != kSub) || b == 0x7F; }
bool Abandons(uint8_t b) { return b == kCan || b == kSub || b >= 0x80; }

size_t SkipIgnored(const std::string& s, size_t i) {
  while (i < s.size() && Ignored(At(s, i))) ++i;
  return i;
}

// Where a sequence ends: `next` is where reading goes on, and `escape`
// says that an ESC inside it begins a new sequence there.
struct SequenceEnd {
  size_t next;
  bool escape;
};

SequenceEnd ReadCsi(const std::string& s, size_t i, std::string& out) {
  std::string params;
  bool passable = true;
  for (;;) {
    i = SkipIgnored(s, i);
    if (i == s.size()) return {i, false};
    uint8_t b = At(s, i);
    if (b == kEsc) return {i + 1, true};
    if (Abandons(b)) return {i + 1, false};
    if (b >= 0x40) {
      if (passable && std::string("HfABCDJKm").find(static_cast<char>(b)) != std::string::npos)
        out += "\x1b[" + params + static_cast<char>(b);
      return {i + 1, false};
    }
    if (((b >= '0' && b <= '9') || b == ';') && params.size() < kFilterParamsMax)
      params += static_cast<char>(b);
    else
      passable = false;
    ++i;
  }
}

SequenceEnd ReadString(const std::string& s, size_t i) {
  for (; i < s.size(); ++i) {
    uint8_t b = At(s, i);
    if (b == kEsc) return {i + 1, true};
    if (b == kBel || b == kCan || b == kSub) return {i + 1, false};
  }
  return {i, false};
}

SequenceEnd ReadIntermediates(const std::string& s, size_t i) {
  for (;;) {
    i = SkipIgnored(s, i);
    if (i == s.size()) return {i, false};
    uint8_t b = At(s, i);
    if (b == kEsc) return {i + 1, true};
    if (Abandons(b) || b >= 0x30) return {i + 1, false};
    ++i;
  }
}

// `i` is just after an ESC; gives where the text goes on.
size_t ReadEscape(const std::string& s, size_t i, std::string& out) {
  for (;;) {
    i = SkipIgnored(s, i);
    if (i == s.size()) return i;
    uint8_t b = At(s, i);
    SequenceEnd end = {i + 1, false};
    if (b == kEsc) end = {i + 1, true};
    else if (b == '[') end = ReadCsi(s, i + 1, out);
    else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') end = ReadString(s, i + 1);
    else if (b >= 0x20 && b < 0x30) end = ReadIntermediates(s, i + 1);
    if (!end.escape) return end.next;
    i = end.next;
  }
}

std::string Reference(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = At(s, i);
    if (b == kEsc) {
      i = ReadEscape(s, i + 1, out);
    } else if (b < 0x80) {
      bool passes = (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\b';
      if (passes) out += static_cast<char>(b);
      ++i;
    } else {
      size_t drop;
      size_t length = CharLength(s, i, drop);
      if (length > 0 && !IsC1(s, i)) out += s.substr(i, length);
      i += length > 0 ? length : drop;
    }
  }
  return out;
}

// --- What may reach the terminal --------------------------------------------

// Empty when `s` is made of the filter's tokens only, else what is wrong.
std::string Unsafe(const std::string& s, bool sequencesAllowed) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = At(s, i);
    if (b == kEsc && sequencesAllowed) {
      size_t k = i + 1;
      if (k >= s.size() || s[k] != '[') return "ESC not followed by [";
      ++k;
      size_t start = k;
      while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == ';')) ++k;
      if (k - start > kFilterParamsMax) return "too many parameter bytes";
      if (k >= s.size() || std::string("HfABCDJKm").find(s[k]) == std::string::npos)
        return "CSI of another kind";
      i = k + 1;
    } else if (b < 0x80) {
      bool printable = b >= 0x20 && b < 0x7F;
      bool allowedControl = sequencesAllowed && (b == '\r' || b == '\n' || b == '\b');
      if (!printable && !allowedControl) return "control byte";
      ++i;
    } else {
      size_t drop;
      size_t length = CharLength(s, i, drop);
      if (length == 0) return "no UTF-8";
      if (IsC1(s, i)) return "C1 control";
      i += length;
    }
  }
  return "";
}

std::string Filtered(const std::string& in, const std::vector<size_t>& pieces) {
  DrawingFilter f;
  std::string out;
  size_t at = 0;
  for (size_t n : pieces) {
    FilterDrawing(f, std::string_view(in).substr(at, n), out);
    at += n;
  }
  return out;
}

std::string FilteredWhole(const std::string& in) { return Filtered(in, {in.size()}); }

// The renderer's drawing of the input written to the local screen.
void CheckDoorsDrawingPasses(const uint8_t* data, size_t size) {
  if (size < 2) return;
  int rows = 1 + data[0] % 30, cols = 1 + data[1] % 90;
  ScreenModel model;
  ScreenInit(model);
  ScreenPicture picture;
  PictureInit(picture, rows, cols);
  size_t half = size / 2;
  for (auto [from, to] : {std::pair{size_t{2}, half}, std::pair{half, size}}) {
    if (to > from) ScreenPutBytes(model, data + from, to - from);
    std::string drawing;
    RenderScreenDiff(model, picture, drawing);
    FUZZ_CHECK(FilteredWhole(drawing) == drawing, "the door's drawing at %dx%d was changed: %s",
               rows, cols, Printable(drawing).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string whole = FilteredWhole(in);
  std::vector<size_t> ones(size, 1);
  FUZZ_CHECK(Filtered(in, ones) == whole, "a byte at a time differs for %s", Printable(in).c_str());
  SplitRandom random(data, size);
  FUZZ_CHECK(Filtered(in, RandomPieces(random, size)) == whole, "pieces differ for %s",
             Printable(in).c_str());
  std::string reference = Reference(in);
  FUZZ_CHECK(whole == reference, "filter %s, reference %s, for %s", Printable(whole).c_str(),
             Printable(reference).c_str(), Printable(in).c_str());
  std::string wrong = Unsafe(whole, true);
  FUZZ_CHECK(wrong.empty(), "%s in %s", wrong.c_str(), Printable(whole).c_str());
  FUZZ_CHECK(FilteredWhole(whole) == whole, "filtered again it changed: %s",
             Printable(whole).c_str());

  std::string shown = ShownSafely(in);
  wrong = Unsafe(shown, false);
  FUZZ_CHECK(wrong.empty(), "listing text: %s in %s", wrong.c_str(), Printable(shown).c_str());
  FUZZ_CHECK(ShownSafely(shown) == shown, "listing text shown again changed: %s",
             Printable(shown).c_str());

  CheckDoorsDrawingPasses(data, size);
  return 0;
}
