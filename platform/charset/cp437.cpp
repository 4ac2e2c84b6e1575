// Code page 437 as the PC's screen shows it: the low control bytes as their
// glyphs, 0x7F as the house, 0xFF as a no-break space.
#include "platform/charset/cp437.h"

namespace {

// Bytes 0x00-0x1F. Byte 0 is a blank cell on the PC, so it shows as a space.
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663',
    U'\u2660', U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642',
    U'\u2640', U'\u266A', U'\u266B', U'\u263C', U'\u25BA', U'\u25C4',
    U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194',
    U'\u25B2', U'\u25BC',
};

constexpr char32_t kHouseGlyph = U'\u2302';  // byte 0x7F

// Bytes 0x80-0xFF.
constexpr char32_t kHighGlyphs[128] = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0',
    U'\u00E5', U'\u00E7', U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF',
    U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2',
    U'\u00FB', U'\u00F9', U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2',
    U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1',
    U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD',
    U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561',
    U'\u2562', U'\u2556', U'\u2555', U'\u2563', U'\u2551', U'\u2557',
    U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C',
    U'\u255E', U'\u255F', U'\u255A', U'\u2554', U'\u2569', U'\u2566',
    U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552',
    U'\u2553', U'\u256B', U'\u256A', U'\u2518', U'\u250C', U'\u2588',
    U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3',
    U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4',
    U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321',
    U'\u00F7', U'\u2248', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A',
    U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Characters that are commonly typed for a CP437 glyph they resemble, so
// that the sysop's keyboard reaches them too.
struct Cp437Alias {
  char32_t cp;
  uint8_t byte;
};
constexpr Cp437Alias kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta for the sharp s
    {U'\u03A0', 0xE3},  // capital pi for small pi
    {U'\u2211', 0xE4},  // n-ary sum for capital sigma
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2126', 0xEA},  // ohm sign for capital omega
    {U'\u2205', 0xED},  // empty set for phi
    {U'\u03D5', 0xED},  // phi symbol for phi
    {U'\u2208', 0xEE},  // element of for epsilon
};

int FindInTable(const char32_t* table, int size, char32_t cp) {
  for (int i = 0; i < size; ++i) {
    if (table[i] == cp) return i;
  }
  return -1;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t b) {
  if (b < 0x20) return kLowGlyphs[b];
  if (b == 0x7F) return kHouseGlyph;
  if (b >= 0x80) return kHighGlyphs[b - 0x80];
  return b;
}

int UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  int i = FindInTable(kHighGlyphs, 128, cp);
  if (i >= 0) return 0x80 + i;
  // Index 0 is the space, which ASCII already answered.
  i = FindInTable(kLowGlyphs, 32, cp);
  if (i > 0) return i;
  if (cp == kHouseGlyph) return 0x7F;
  for (const Cp437Alias& alias : kAliases) {
    if (alias.cp == cp) return alias.byte;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF are no characters: they go out as
  // the replacement character, so the output is always valid UTF-8.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

int Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte, or never valid (C0, C1, F5-FF)
}

// The second byte's range rules out overlong forms, surrogates and code
// points past U+10FFFF.
bool Utf8SecondFits(uint8_t lead, uint8_t b) {
  uint8_t low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return b >= low && b <= high;
}

Utf8Result WholeCharacter(char32_t cp) {
  Utf8Result r = {};
  r.status = Utf8Status::Character;
  r.codePoint = cp;
  r.cp437 = UnicodeToCp437(cp);
  return r;
}

// Hands out what `d` holds as not UTF-8 and starts afresh.
Utf8Result HeldBytes(Utf8Decoder& d, bool retry) {
  Utf8Result r = {};
  r.status = Utf8Status::NotUtf8;
  for (int i = 0; i < d.count; ++i) r.held[i] = d.held[i];
  r.heldCount = d.count;
  r.retry = retry;
  d = Utf8Decoder{};
  return r;
}

}  // namespace

Utf8Result Utf8Step(Utf8Decoder& d, uint8_t byte) {
  if (d.count == 0) {
    if (byte < 0x80) return WholeCharacter(byte);
    int length = Utf8Length(byte);
    d.held[0] = byte;
    d.count = 1;
    if (length == 0) return HeldBytes(d, false);
    d.length = static_cast<uint8_t>(length);
    return Utf8Result{};  // NeedMore
  }
  bool fits = d.count == 1 ? Utf8SecondFits(d.held[0], byte) : (byte & 0xC0) == 0x80;
  if (!fits) return HeldBytes(d, true);
  d.held[d.count++] = byte;
  if (d.count < d.length) return Utf8Result{};
  static constexpr uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = d.held[0] & kLeadMask[d.length];
  for (int i = 1; i < d.length; ++i) cp = cp << 6 | (d.held[i] & 0x3F);
  d = Utf8Decoder{};
  return WholeCharacter(cp);
}

Utf8Result Utf8Cut(Utf8Decoder& d) { return HeldBytes(d, false); }

std::string ShownCp437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) out += '?';
    else AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}
