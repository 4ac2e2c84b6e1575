/*
 * Feeds byte strings to EscapeStep one byte at a time and checks both the kind reported for each
 * byte and what the scanner holds afterwards: state, numbers, marker, final byte and body. The
 * scanner carries its state from one call to the next, so several tests go on with the same object
 * and depend on where the previous string left it. The grammar passed with each byte decides which
 * sequences exist beyond the plain ones.
 */
#include "platform/terminal/escape_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The caller owns the scanner, so a second call continues in the middle of a sequence if the first
// stopped there. Without a grammar argument the default one applies.
std::vector<EscapeByte> Scan(EscapeScanner& e, const std::string& bytes,
                             const EscapeGrammar& g = {}) {
  std::vector<EscapeByte> kinds;
  for (char c : bytes) kinds.push_back(EscapeStep(e, static_cast<uint8_t>(c), g));
  return kinds;
}

// Joins copies of one number with semicolons: a count of 3 and "1" give 1;1;1.
std::string Parameters(int count, const std::string& each) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? ";" : "") + each;
  return s;
}

// However many numbers, however long: the first 16 kept, each clamped, the
// rest read to the final byte.
TEST(EscapeScanner, ManyParametersAreReadToTheFinalByte) {
  // 16 and 17 stand on either side of the number of parameters kept; 1000 shows that a long
  // surplus is still read through.
  for (int count : {1, 16, 17, 32, 1000}) {
    SCOPED_TRACE(count);
    EscapeScanner e;
    std::vector<EscapeByte> kinds = Scan(e, "\x1b[" + Parameters(count, "123456") + "m");
    EXPECT_EQ(kinds.front(), EscapeByte::Begin);
    EXPECT_EQ(kinds.back(), EscapeByte::End);
    for (size_t i = 1; i + 1 < kinds.size(); ++i) ASSERT_EQ(kinds[i], EscapeByte::Inside);
    EXPECT_EQ(e.state, EscapeState::Text);
    EXPECT_EQ(e.final, 'm');
    EXPECT_EQ(e.numberCount, count < kEscapeNumbersKept ? count : kEscapeNumbersKept);
    // 123456 is above the largest value kept, so the clamped maximum is read back. An index at or
    // past the count gives 0, not an error.
    EXPECT_EQ(EscapeNumber(e, 0), kEscapeNumberMax);
    EXPECT_EQ(EscapeNumber(e, count), 0);
    EXPECT_FALSE(e.odd);
  }
}

TEST(EscapeScanner, MarkersAndOddBytes) {
  struct Case {
    std::string body;
    uint8_t marker;
    bool odd;
  };
  for (const Case& c : std::vector<Case>{{"?25", '?', false},
                                         {"=7", '=', false},
                                         {"1?", 0, true},
                                         {"??", '?', true},
                                         {"1:2", 0, true},
                                         {"1 ", 0, true},
                                         {"1;2", 0, false}}) {
    SCOPED_TRACE(c.body);
    EscapeScanner e;
    EXPECT_EQ(Scan(e, "\x1b[" + c.body + "h").back(), EscapeByte::End);
    EXPECT_EQ(e.privateMarker, c.marker);
    EXPECT_EQ(e.odd, c.odd);
  }
}

// A foreign byte leaves the state for the reader; ESC always begins anew
// (but as the byte SS3 shifts).
TEST(EscapeScanner, ForeignBytesAndEscCuttingOff) {
  EscapeScanner e;
  EXPECT_EQ(Scan(e, "\x1b[1\x01"), (std::vector<EscapeByte>{EscapeByte::Begin, EscapeByte::Inside,
                                                            EscapeByte::Inside, EscapeByte::Foreign}));
  EXPECT_EQ(e.state, EscapeState::Csi);
  // The CSI left open above is still in progress: 80h doesn't close it, and the ESC after it
  // starts a new sequence.
  EXPECT_EQ(Scan(e, "\x80\x1b").back(), EscapeByte::Begin);
  EXPECT_EQ(e.state, EscapeState::Escape);
  EXPECT_EQ(Scan(e, "x").back(), EscapeByte::Foreign);
  EXPECT_EQ(e.state, EscapeState::Escape);

  EscapeScanner shift;
  const EscapeGrammar oneByte = {.ss3 = Ss3Form::OneByte};
  // With the one-byte form, whatever follows ESC O completes the sequence, even another ESC, and
  // the scanner is back in text.
  EXPECT_EQ(Scan(shift, "\x1bO\x1b", oneByte).back(), EscapeByte::End);
  EXPECT_EQ(shift.state, EscapeState::Text);
  EXPECT_EQ(Scan(shift, "\x1bO", {}).back(), EscapeByte::Foreign);  // no SS3 in this grammar
}

TEST(EscapeScanner, GrammarsWithMoreSequences) {
  const EscapeGrammar keys = {.ss3 = Ss3Form::LikeCsi, .linuxConsoleKeys = true};
  EscapeScanner e;
  EXPECT_EQ(Scan(e, "\x1bO1;5P", keys).back(), EscapeByte::End);
  EXPECT_EQ(e.introducer, 'O');
  EXPECT_EQ(EscapeNumber(e, 1), 5);
  // The second bracket is kept as the body and A is the final byte. Without the console keys that
  // same bracket ends the sequence, as checked below.
  EXPECT_EQ(Scan(e, "\x1b[[A", keys).back(), EscapeByte::End);
  EXPECT_EQ(e.length, 1);
  EXPECT_EQ(e.body[0], '[');
  EXPECT_EQ(Scan(e, "\x1b[[", {}).back(), EscapeByte::End);  // '[' a final byte

  const EscapeGrammar all = {.escapeFinals = true, .controlStrings = true};
  EXPECT_EQ(Scan(e, "\x1b(B", all).back(), EscapeByte::End);
  // The byte 80h is part of the string and doesn't end it; BEL does.
  EXPECT_EQ(Scan(e, "\x1b]0;title\x80\x07", all).back(), EscapeByte::End);
  EXPECT_EQ(Scan(e, "\x1bP1\x18", all).back(), EscapeByte::Foreign);  // CAN is the reader's
  EXPECT_EQ(e.state, EscapeState::ControlString);
  // Goes on from the control string left open by the CAN above, so this ESC and backslash close
  // it.
  EXPECT_EQ(Scan(e, "\x1b\\", all).back(), EscapeByte::End);  // ST
}

}  // namespace
