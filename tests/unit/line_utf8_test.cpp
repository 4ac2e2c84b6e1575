// The utf8: line's two conversions.
#include "platform/charset/line_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ToUtf8(const std::string& cp437, size_t room = 256) {
  uint8_t out[256];
  size_t taken = 0;
  size_t n = Cp437ToUtf8Into(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(),
                             out, room, taken);
  return std::string(reinterpret_cast<char*>(out), n);
}

TEST(LineUtf8, Cp437LeavesAsItsCharactersAndControlsStay) {
  EXPECT_EQ(ToUtf8("\x1b[1m\r\n\x07\x7f" "abc"), "\x1b[1m\r\n\x07\x7f" "abc");
  EXPECT_EQ(ToUtf8("1.0\xe1 \xfe\xc9\xcd\xbb\x81\xff"),
            "1.0\u00df \u25a0\u2554\u2550\u2557\u00fc\u00a0");
  // Every high byte comes back as itself through the caller's way in.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string text = ToUtf8(std::string(1, static_cast<char>(b)));
    Utf8Decoder d = {};
    size_t n = Utf8ToCp437InPlace(d, reinterpret_cast<uint8_t*>(text.data()), text.size());
    ASSERT_EQ(n, 1u) << b;
    EXPECT_EQ(static_cast<uint8_t>(text[0]), b);
  }
}

TEST(LineUtf8, OnlyWholeCharactersFitIntoTheRoomLeft) {
  uint8_t out[8];
  size_t taken = 0;
  const uint8_t in[] = {'a', 0xfe, 'b'};
  EXPECT_EQ(Cp437ToUtf8Into(in, 3, out, 3, taken), 1u);  // ■ takes 3
  EXPECT_EQ(taken, 1u);
  EXPECT_EQ(Cp437ToUtf8Into(in, 3, out, 4, taken), 4u);
  EXPECT_EQ(taken, 2u);
}

// "Zürich" with a euro sign (no CP437 character), a stray continuation
// byte and a cut-off character in it, fed in every two pieces.
TEST(LineUtf8, CallersTextBecomesCp437WhateverTheCut) {
  const std::string typed = "Z\xc3\xbcr\xe2\x82\xac" "i\x80" "c\xe2\x82h\xc3";
  const std::string expected = "Z\x81rich";
  for (size_t cut = 0; cut <= typed.size(); ++cut) {
    Utf8Decoder d = {};
    std::string first = typed.substr(0, cut), second = typed.substr(cut);
    size_t a = Utf8ToCp437InPlace(d, reinterpret_cast<uint8_t*>(first.data()), first.size());
    size_t b = Utf8ToCp437InPlace(d, reinterpret_cast<uint8_t*>(second.data()), second.size());
    EXPECT_EQ(first.substr(0, a) + second.substr(0, b), expected) << "cut " << cut;
  }
}

}  // namespace

namespace {

// Characters CP437 shows only in its control range would act as controls
// (♪ is CR, ⌂ is DEL, ◘ is BS, ← is ESC): each is dropped whole, with the
// text around it kept.
TEST(LineUtf8, CharactersOfTheControlRangeAreDropped) {
  for (const char* glyph : {"\u266a", "\u2302", "\u25d8", "\u2190", "\u263a", "\u00b6"}) {
    std::string text = std::string("a") + glyph + "b";
    Utf8Decoder d = {};
    size_t n = Utf8ToCp437InPlace(d, reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text.substr(0, n), "ab") << glyph;
  }
}

}  // namespace
