/*
 * Exercises the framed byte stream, the listing record and the terminal size by encoding values
 * and decoding them again. AppendFrame joins frames into one string, FrameReaderFeed takes pieces
 * of it, and ReadAll drains the reader after each piece. The decoders also get malformed bytes,
 * with their outputs preset to marker values to show that a refusal writes nothing.
 */
#include "platform/wire/console_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Frame {
  uint8_t type;
  std::string payload;
};

// Stops when no whole frame is left. A partial frame stays in the reader, so the same reader has
// to be fed and drained throughout a stream.
std::vector<Frame> ReadAll(FrameReader& r) {
  std::vector<Frame> frames;
  Frame f;
  while (FrameReaderNext(r, f.type, f.payload)) frames.push_back(f);
  return frames;
}

// Frames come out whole and in order whatever pieces the stream arrives in.
TEST(ConsoleProtocol, FramesSurviveAnySplitOfTheStream) {
  const std::vector<Frame> sent = {{kFrameListing, "row"},
                                   {kFrameDraw, std::string(70000, 'x')},
                                   {kFrameKeys, ""},
                                   {kFrameEnd, std::string(1, '\0')},
                                   {'?', "unknown kinds pass as they are"}};
  std::string stream;
  for (const Frame& f : sent) AppendFrame(stream, f.type, f.payload);
  // One-byte pieces break every header and payload apart, while the first size delivers all frames
  // in a single feed.
  for (size_t piece : {stream.size(), size_t{1}, size_t{2}, size_t{4099}}) {
    SCOPED_TRACE(piece);
    FrameReader r;
    std::vector<Frame> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      FrameReaderFeed(r, stream.data() + at, std::min(piece, stream.size() - at));
      for (Frame& f : ReadAll(r)) got.push_back(f);
    }
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got[i].type, sent[i].type);
      // A payload longer than a frame holds is cut to the most it holds.
      EXPECT_EQ(got[i].payload, sent[i].payload.substr(0, kFramePayloadMax));
    }
    EXPECT_TRUE(r.held.empty());
  }
}

TEST(ConsoleProtocol, FrameLengthNeedsAWholeHeader) {
  std::string frame;
  AppendFrame(frame, kFrameDraw, "abc");
  EXPECT_EQ(FrameLength(frame), frame.size());
  // Zero means the length is not known yet, so a caller must wait for more bytes.
  EXPECT_EQ(FrameLength(frame.substr(0, 2)), 0u);
}

TEST(ConsoleProtocol, ListingGoesThereAndBack) {
  NodeListing sent;
  // Above 2147483647, so a pid squeezed through a signed 32-bit value would not come back.
  sent.pid = 4000000123u;
  sent.minutesLeft = -7;
  sent.doing = NodeDoing::Program;
  sent.suffix = "12";
  sent.callerName = "J\x81rgen";  // CP437, as the door information has it
  NodeListing got;
  ASSERT_TRUE(DecodeListing(EncodeListing(sent), got));
  EXPECT_EQ(got.pid, sent.pid);
  EXPECT_EQ(got.minutesLeft, -7);
  EXPECT_EQ(got.doing, NodeDoing::Program);
  EXPECT_EQ(got.suffix, "12");
  EXPECT_EQ(got.callerName, sent.callerName);
  EXPECT_STREQ(NodeDoingName(NodeDoing::Chat), "chat");
}

TEST(ConsoleProtocol, MalformedListingsAreRefusedAndLeaveTheRowAlone) {
  NodeListing good;
  good.callerName = "Owl";
  std::string bytes = EncodeListing(good);
  std::string otherVersion = bytes;
  otherVersion[0] = static_cast<char>(kListingVersion + 1);
  std::string badDoing = bytes;
  // Offsets 0 and 7 follow the layout EncodeListing writes. If a field moves, these indexes must
  // move too, or the cases corrupt something else.
  badDoing[7] = 9;
  const std::string cases[] = {"", bytes.substr(0, 7), bytes.substr(0, bytes.size() - 1),
                               otherVersion, badDoing};
  for (const std::string& payload : cases) {
    NodeListing got;
    got.suffix = "untouched";
    EXPECT_FALSE(DecodeListing(payload, got)) << testing::PrintToString(payload);
    EXPECT_EQ(got.suffix, "untouched");
  }
}

TEST(ConsoleProtocol, TerminalSizeGoesThereAndBackAndAnythingElseIsNone) {
  int rows = 0, cols = 0;
  ASSERT_TRUE(DecodeTerminalSize(EncodeTerminalSize(24, 132), rows, cols));
  EXPECT_EQ(rows, 24);
  EXPECT_EQ(cols, 132);
  // 65535 is the most 16 bits hold, so this catches a signed or narrower field.
  ASSERT_TRUE(DecodeTerminalSize(EncodeTerminalSize(65535, 1), rows, cols));
  EXPECT_EQ(rows, 65535);
  EXPECT_EQ(cols, 1);
  for (std::string bad : {std::string(), std::string("\x18\x00\x50"), std::string(5, 'x')}) {
    rows = cols = -1;
    EXPECT_FALSE(DecodeTerminalSize(bad, rows, cols)) << bad.size();
    EXPECT_EQ(rows, -1);  // left alone: the caller's default stands
  }
}

}  // namespace
