// A CP437 line's UTF-8 keys: whole sequences of CP437's upper half become
// their byte, everything else stays itself; a lead byte waits a quarter
// second at most.
#include "platform/charset/utf8_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Read(Utf8Keys& k, const std::string& bytes, int64_t nowMs) {
  std::vector<uint8_t> out(bytes.size() + kUtf8KeysHeldMost);
  size_t n = Utf8KeysRead(k, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          out.data(), nowMs);
  return std::string(reinterpret_cast<char*>(out.data()), n);
}

std::string Settle(Utf8Keys& k, int64_t nowMs) {
  uint8_t out[kUtf8KeysHeldMost];
  size_t n = Utf8KeysSettle(k, out, nowMs);
  return std::string(reinterpret_cast<char*>(out), n);
}

TEST(Utf8Keys, WholeSequencesOfTheUpperHalfBecomeTheirByte) {
  struct Case {
    std::string typed, read;
  } cases[] = {
      {"Z\xc3\xbcrich", "Z\x81rich"},
      {"\xc3\x9f\xe2\x95\x94\xe2\x96\x88", "\xe1\xc9\xdb"},  // ß ╔ █
      // Not in CP437's upper half: the bytes as they came, CP437 each.
      {"\xe2\x82\xac", "\xe2\x82\xac"},                   // €
      {"\xe2\x99\xaa\xe2\x8c\x82", "\xe2\x99\xaa\xe2\x8c\x82"},  // ♪ ⌂: control range
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},           // an emoji
      // No UTF-8 at all: a CP437 terminal's bytes.
      {"\xc3x", "\xc3x"},
      {"\xc9\xcd\xbb", "\xc9\xcd\xbb"},                   // ╔═╗ typed in CP437
      {"\xc0\x80\xed\xa0\x80", "\xc0\x80\xed\xa0\x80"},   // overlong, surrogate
      {"\x80\xff\x1b[A\r", "\x80\xff\x1b[A\r"},
      {"\xe2\x82" "A", "\xe2\x82" "A"},                   // cut short by ASCII
  };
  for (const Case& c : cases) {
    // Whole, and in every two pieces: the same bytes.
    for (size_t cut = 0; cut <= c.typed.size(); ++cut) {
      Utf8Keys k;
      std::string got = Read(k, c.typed.substr(0, cut), 0);
      got += Read(k, c.typed.substr(cut), 0);
      EXPECT_EQ(got, c.read) << "cut " << cut << " of " << c.typed;
      EXPECT_EQ(Utf8KeysWaitMs(k, 0), -1) << c.typed;
    }
  }
}

TEST(Utf8Keys, HeldLeadByteCountsAsItselfAfterAQuarterSecond) {
  Utf8Keys k;
  EXPECT_EQ(Read(k, "a\xe2", 1000), "a");
  EXPECT_EQ(Utf8KeysWaitMs(k, 1000), 250);
  EXPECT_EQ(Settle(k, 1100), "");
  // A continuation byte starts the quarter second again.
  EXPECT_EQ(Read(k, "\x95", 1200), "");
  EXPECT_EQ(Utf8KeysWaitMs(k, 1300), 150);
  EXPECT_EQ(Settle(k, 1449), "");
  EXPECT_EQ(Settle(k, 1450), "\xe2\x95");
  EXPECT_EQ(Utf8KeysWaitMs(k, 1450), -1);
  // What comes after is read afresh: the rest of the character is itself.
  EXPECT_EQ(Read(k, "\x94", 1500), "\x94");
  EXPECT_EQ(Settle(k, 9000), "");
}

}  // namespace
