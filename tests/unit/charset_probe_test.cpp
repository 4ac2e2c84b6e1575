// The reply to the auto: line's question, however the terminal's bytes
// and the caller's keys are cut up.
#include "platform/charset/charset_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fed {
  bool done = false;
  int column = 0;
  std::string typed;
};

// Feeds `bytes` in pieces cut at `a` and `b`, then gives up the wait.
Fed FeedCut(const std::string& bytes, size_t a, size_t b) {
  ProbeReply p;
  Fed f;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ProbeReplyFeed(p, data, a, f.typed);
  ProbeReplyFeed(p, data + a, b - a, f.typed);
  ProbeReplyFeed(p, data + b, bytes.size() - b, f.typed);
  ProbeReplyGiveUp(p, f.typed);
  f.done = p.done;
  f.column = p.column;
  return f;
}

TEST(CharsetProbe, ReplyIsFoundInEveryCutWithTheKeysAroundItKept) {
  struct Case {
    std::string bytes;
    bool done;
    int column;
    std::string typed;
  } cases[] = {
      {"\x1b[12;2R", true, 2, ""},
      {"\x1b[1;3R", true, 3, ""},
      {"\x1b[25;80R", true, 80, ""},
      {"\x1b[9999;1000R", true, 1000, ""},
      // Keys typed before and after, an arrow key among them.
      {"ab\x1b[A\x1b[3;2Rcd\x1b[1;2R", true, 2, "ab\x1b[Acd\x1b[1;2R"},
      {"\x1b\x1b[4;2R", true, 2, "\x1b"},
      // No report: every byte is the caller's.
      {"\x1b[12;R", false, 0, "\x1b[12;R"},
      {"\x1b[;2R", false, 0, "\x1b[;2R"},
      {"\x1b[12345;2R", false, 0, "\x1b[12345;2R"},
      {"\x1b[1;2;3R", false, 0, "\x1b[1;2;3R"},
      {"\x1b[1;2", false, 0, "\x1b[1;2"},
      {"Hello\r", false, 0, "Hello\r"},
  };
  for (const Case& c : cases) {
    for (size_t a = 0; a <= c.bytes.size(); ++a) {
      for (size_t b = a; b <= c.bytes.size(); ++b) {
        Fed f = FeedCut(c.bytes, a, b);
        ASSERT_EQ(f.done, c.done) << c.bytes << " cut " << a << "," << b;
        ASSERT_EQ(f.column, c.column) << c.bytes << " cut " << a << "," << b;
        ASSERT_EQ(f.typed, c.typed) << c.bytes << " cut " << a << "," << b;
      }
    }
  }
}

// A row of 5,000 digits is no report, whatever comes after it: every byte
// is typed, and a report after it is found.
TEST(CharsetProbe, OverlongNumberIsTypedAndAReportAfterItCounts) {
  const std::string overlong = "\x1b[" + std::string(5000, '7') + ";2R";
  Fed f = FeedCut(overlong, 3, 4000);
  EXPECT_FALSE(f.done);
  EXPECT_EQ(f.typed, overlong);
  f = FeedCut(overlong + "\x1b[3;2R", 2, 5004);
  EXPECT_TRUE(f.done);
  EXPECT_EQ(f.column, 2);
  EXPECT_EQ(f.typed, overlong);
}

TEST(CharsetProbe, OnlyColumnTwoIsUtf8) {
  for (int column : {1, 2, 3}) {
    ProbeReply p;
    std::string typed;
    std::string reply = "\x1b[5;" + std::to_string(column) + "R";
    ProbeReplyFeed(p, reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), typed);
    EXPECT_EQ(ProbeSaysUtf8(p), column == 2);
  }
  ProbeReply none;
  EXPECT_FALSE(ProbeSaysUtf8(none));
}

}  // namespace
