#include "platform/charset/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace {

struct GlyphCase {
  uint8_t byte;
  char32_t glyph;
};

TEST(Cp437Table, KnownGlyphs) {
  const GlyphCase cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'},
      {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x0F, U'\u263C'},
      {0x10, U'\u25BA'}, {0x13, U'\u203C'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xA9, U'\u2310'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xEE, U'\u03B5'}, {0xF9, U'\u2219'},
      {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(uint32_t(Cp437ToUnicode(c.byte)), uint32_t(c.glyph))
        << "byte " << int(c.byte);
  }
}

// Every byte but 0 (a blank, like the space) has a glyph of its own, and
// that glyph leads back to the byte.
TEST(Cp437Table, EveryByteRoundTrips) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph repeated at " << b;
    EXPECT_EQ(UnicodeToCp437(glyph), b) << "byte " << b;
  }
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0)), 0x20);
}

TEST(Cp437Table, AsciiMapsToItself) {
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    EXPECT_EQ(UnicodeToCp437(cp), static_cast<int>(cp));
  }
}

TEST(Cp437Table, MissingCharactersGiveMinusOne) {
  const char32_t missing[] = {U'\u0080', U'\u00A4', U'\u20AC', U'\u4E2D',
                              U'\uFFFD', 0xD800,     0x1F600,    0x110000,
                              0xFFFFFFFF};
  for (char32_t cp : missing) EXPECT_EQ(UnicodeToCp437(cp), -1) << uint32_t(cp);
}

struct Utf8Case {
  char32_t cp;
  const char* bytes;
};

TEST(Cp437Table, AppendUtf8Encodes) {
  const Utf8Case cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2591, "\xE2\x96\x91"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},    // a surrogate is no character
      {0x110000, "\xEF\xBF\xBD"},  // nor is anything past U+10FFFF
  };
  for (const Utf8Case& c : cases) {
    std::string out = "x";
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.bytes) << "U+" << std::hex << uint32_t(c.cp);
  }
  std::string nul;
  AppendUtf8(nul, 0);
  EXPECT_EQ(nul, std::string(1, '\0'));
}

// A name shown to the sysop: its glyphs in UTF-8, but a control byte, which
// could begin an escape sequence on the sysop's terminal, as '?'.
TEST(Cp437Table, ShownTextHasNoControlBytes) {
  EXPECT_EQ(ShownCp437("Zo\x81" "cat"), "Zo\xC3\xBC" "cat");
  EXPECT_EQ(ShownCp437(std::string("\x1B[2J\x00\x7F\xB0", 7)), "?[2J??\xE2\x96\x91");
  EXPECT_EQ(ShownCp437(""), "");
}

// --- UTF-8 a byte at a time ----------------------------------------------

// What a run of bytes gives, one result per line: "c:XX" a character with
// CP437 byte XX, "c:-" one CP437 lacks, "n:XX YY" bytes that are not UTF-8;
// a byte fed again after a NotUtf8 adds its own result. The end of the
// input cuts what is held.
std::string Results(std::string_view bytes) {
  std::string out;
  char text[16];
  auto add = [&](const Utf8Result& r) {
    if (r.status == Utf8Status::Character) {
      if (r.cp437 < 0) out += "c:- ";
      else std::snprintf(text, sizeof text, "c:%02X ", r.cp437), out += text;
    } else if (r.status == Utf8Status::NotUtf8 && r.heldCount > 0) {
      out += "n:";
      for (int i = 0; i < r.heldCount; ++i) {
        std::snprintf(text, sizeof text, i ? " %02X" : "%02X", r.held[i]);
        out += text;
      }
      out += ' ';
    }
  };
  Utf8Decoder d{};
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    Utf8Result r = Utf8Step(d, b);
    add(r);
    if (r.status == Utf8Status::NotUtf8 && r.retry) add(Utf8Step(d, b));
  }
  add(Utf8Cut(d));
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(Utf8Step, CharactersAndBytesThatAreNot) {
  const struct {
    const char* what;
    std::string_view bytes;
    const char* results;
  } cases[] = {
      {"ASCII", "A\x1b\x7f", "c:41 c:1B c:7F"},
      {"two bytes", "\xc3\xa9", "c:82"},                     // é
      {"three bytes", "\xe2\x95\x94", "c:C9"},              // ╔
      {"four bytes, not in CP437", "\xf0\x9f\x98\x80", "c:-"},
      {"two bytes, not in CP437", "\xc2\x80", "c:-"},
      {"stray continuation", "\x80", "n:80"},
      {"impossible leads", "\xc0\xc1\xf5\xff", "n:C0 n:C1 n:F5 n:FF"},
      {"overlong three", "\xe0\x80\x80", "n:E0 n:80 n:80"},
      {"surrogate", "\xed\xa0\x80", "n:ED n:A0 n:80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "n:F4 n:90 n:80 n:80"},
      {"cut by ASCII", "\xe2\x95" "A", "n:E2 95 c:41"},
      {"cut by a new lead", "\xc3\xc3\xa9", "n:C3 c:82"},
      {"cut by the end", "x\xf0\x9f\x98", "c:78 n:F0 9F 98"},
      {"nothing held at the end", "\xc3\xa9", "c:82"},
  };
  for (const auto& c : cases) EXPECT_EQ(Results(c.bytes), c.results) << c.what;
}

// Every byte the decoder holds is handed back exactly once, so a reader
// that shows held bytes as CP437 loses none.
TEST(Utf8Step, EveryByteComesOutOnce) {
  Utf8Decoder d{};
  std::string in, back;
  for (int i = 0; i < 5000; ++i) in += static_cast<char>((i * 7919 + i / 3) & 0xFF);
  size_t characterBytes = 0;
  for (char c : in) {
    Utf8Result r = Utf8Step(d, static_cast<uint8_t>(c));
    if (r.status == Utf8Status::NotUtf8) {
      back.append(reinterpret_cast<const char*>(r.held), r.heldCount);
      if (!r.retry) continue;
      r = Utf8Step(d, static_cast<uint8_t>(c));
      if (r.status == Utf8Status::NotUtf8)
        back.append(reinterpret_cast<const char*>(r.held), r.heldCount);
    }
    if (r.status == Utf8Status::Character) {
      std::string encoded;
      AppendUtf8(encoded, r.codePoint);
      back += encoded;
      ++characterBytes;
    }
  }
  Utf8Result end = Utf8Cut(d);
  back.append(reinterpret_cast<const char*>(end.held), end.heldCount);
  EXPECT_EQ(back, in);
  EXPECT_GT(characterBytes, 0u);
}

}  // namespace
