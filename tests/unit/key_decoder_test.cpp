#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<uint16_t>;

constexpr uint16_t kEmpty = 0xFFFF;
constexpr uint16_t kEscape = 0x011B;

Keys TakeAll(KeyDecoder& d) {
  Keys keys;
  while (KeyDecoderPeek(d) != kEmpty) keys.push_back(KeyDecoderTake(d));
  return keys;
}

void Feed(KeyDecoder& d, const std::string& bytes) {
  KeyDecoderFeed(d, reinterpret_cast<const uint8_t*>(bytes.data()),
                 bytes.size());
}

// Decodes `bytes` whole and again one byte at a time (the answers must
// agree), then lets the wait run out.
Keys Decode(const std::string& bytes) {
  KeyDecoder whole, split;
  KeyDecoderInit(whole);
  KeyDecoderInit(split);
  Feed(whole, bytes);
  for (char c : bytes) Feed(split, std::string(1, c));
  KeyDecoderFlush(whole);
  KeyDecoderFlush(split);
  Keys keys = TakeAll(whole);
  EXPECT_EQ(keys, TakeAll(split)) << "split feeding differs";
  return keys;
}

// What must hold of every key the decoder hands out.
void ExpectSaneKey(uint16_t key) {
  uint8_t scan = key >> 8, ch = key & 0xFF;
  ASSERT_NE(key, kEmpty);
  if (ch == 0) {
    ASSERT_NE(scan, 0) << "an extended key needs a scan code";
  } else {
    ASSERT_NE(scan, 0x44) << std::hex << key;
    ASSERT_NE(scan, 0x48) << std::hex << key;
    ASSERT_NE(scan, 0x50) << std::hex << key;
  }
}

struct Case {
  std::string input;
  Keys keys;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(Decode(c.input), c.keys);
  }
}

TEST(KeyDecoder, CharacterKeysCarryMainBlockScanCodes) {
  ExpectCases({
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"z1!", {0x2C7A, 0x0231, 0x0221}},
      {" ", {0x3920}},
      {"\r", {0x1C0D}},
      {"\n", {0x240A}},
      {"\t", {0x0F09}},
      {"\x08", {0x0E08}},
      {"\x7f", {0x0E08}},
      {"\x01", {0x1E01}},
      {"~", {0x297E}},
      {std::string(1, '\0'), {0x0300}},
  });
}

TEST(KeyDecoder, EveryAsciiByteIsItsOwnCharacter) {
  for (int b = 1; b < 0x80; ++b) {
    if (b == 0x1B) continue;
    SCOPED_TRACE(b);
    Keys keys = Decode(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0] & 0xFF, b == 0x7F ? 8 : b);
    ExpectSaneKey(keys[0]);
  }
}

TEST(KeyDecoder, SysopKeySequences) {
  ExpectCases({
      {"\033OP", {0x3B00}},   {"\033[11~", {0x3B00}}, {"\033[[A", {0x3B00}},
      {"\033OQ", {0x3C00}},   {"\033[12~", {0x3C00}}, {"\033[[B", {0x3C00}},
      {"\033OR", {0x3D00}},   {"\033[13~", {0x3D00}}, {"\033[[C", {0x3D00}},
      {"\033OS", {0x3E00}},   {"\033[14~", {0x3E00}}, {"\033[[D", {0x3E00}},
      {"\033[15~", {0x3F00}}, {"\033[[E", {0x3F00}},  {"\033[17~", {0x4000}},
      {"\033[18~", {0x4100}}, {"\033[19~", {0x4200}}, {"\033[20~", {0x4300}},
      {"\033[21~", {0x4400}}, {"\033[23~", {0x8500}}, {"\033[24~", {0x8600}},
      {"\033[A", {0x4800}},   {"\033OA", {0x4800}},   {"\033[B", {0x5000}},
      {"\033OB", {0x5000}},   {"\033[C", {0x4D00}},   {"\033OC", {0x4D00}},
      {"\033[D", {0x4B00}},   {"\033OD", {0x4B00}},   {"\033[H", {0x4700}},
      {"\033OH", {0x4700}},   {"\033[1~", {0x4700}},  {"\033[7~", {0x4700}},
      {"\033[F", {0x4F00}},   {"\033OF", {0x4F00}},   {"\033[4~", {0x4F00}},
      {"\033[8~", {0x4F00}},  {"\033[2~", {0x5200}},  {"\033[3~", {0x5300}},
      {"\033[5~", {0x4900}},  {"\033[6~", {0x5100}},  {"\033[E", {0x4C00}},
      {"\033OE", {0x4C00}},   {"\033[Z", {0x0F00}},
      {"a\033[Ab", {0x1E61, 0x4800, 0x3062}},
  });
}

TEST(KeyDecoder, ModifiedKeys) {
  ExpectCases({
      // Function keys: shift 2, alt 3, ctrl 5; F1-F4 as CSI 1;m P-S too.
      {"\033[1;2P", {0x5400}},  {"\033[1;5P", {0x5E00}},
      {"\033[1;3P", {0x6800}},  {"\033O1;2S", {0x5700}},
      {"\033[15;2~", {0x5800}}, {"\033[21;2~", {0x5D00}},
      {"\033[21;5~", {0x6700}}, {"\033[21;3~", {0x7100}},
      {"\033[23;2~", {0x8700}}, {"\033[24;2~", {0x8800}},
      {"\033[23;5~", {0x8900}}, {"\033[24;5~", {0x8A00}},
      {"\033[23;3~", {0x8B00}}, {"\033[24;3~", {0x8C00}},
      // Ctrl with cursor and editing keys.
      {"\033[1;5D", {0x7300}},  {"\033[1;5C", {0x7400}},
      {"\033[1;5F", {0x7500}},  {"\033[6;5~", {0x7600}},
      {"\033[1;5H", {0x7700}},  {"\033[5;5~", {0x8400}},
      {"\033[1;5A", {0x8D00}},  {"\033[1;5B", {0x9100}},
      {"\033[2;5~", {0x9200}},  {"\033[3;5~", {0x9300}},
      // Alt with cursor and editing keys.
      {"\033[1;3H", {0x9700}},  {"\033[1;3A", {0x9800}},
      {"\033[5;3~", {0x9900}},  {"\033[1;3D", {0x9B00}},
      {"\033[1;3C", {0x9D00}},  {"\033[1;3F", {0x9F00}},
      {"\033[1;3B", {0xA000}},  {"\033[6;3~", {0xA100}},
      {"\033[2;3~", {0xA200}},  {"\033[3;3~", {0xA300}},
      // Shift leaves cursor keys alone; Alt beats Ctrl beats Shift; meta
      // counts as Alt; an empty or absent modifier is none.
      {"\033[1;2A", {0x4800}},  {"\033[1;2B", {0x5000}},
      {"\033[1;2Z", {0x0F00}},  {"\033[1;7P", {0x6800}},
      {"\033[1;6P", {0x5E00}},  {"\033[1;9P", {0x6800}},
      {"\033[1;A", {0x4800}},   {"\033[1A", {0x4800}},
      {"\033[21;1~", {0x4400}},  {"\033[1;5E", {0x8F00}},
  });
}

TEST(KeyDecoder, SequencesNamingNoKeyAreDroppedWhole) {
  std::string manyParameters = "\033[";
  for (int i = 0; i < 5000; ++i) manyParameters += "1;";
  std::string hugeNumber = "\033[" + std::string(3000, '9') + "~";
  ExpectCases({
      {"\033[99~x", {0x2D78}},
      {"\033[1;5Zx", {0x2D78}},
      {"\033[1;3Z", {}},
      {"\033[1;3E", {}},
      {"\033[1;5q", {}},
      {"\033[q", {}},
      {"\033[~", {}},
      {"\033[;~", {}},
      {"\033[0~", {}},
      {"\033[2;5;1~", {}},
      {"\033[1;17A", {}},
      {"\033[1;99999A", {}},
      {"\033[2A", {}},
      {"\033[?1A", {}},
      {"\033[1:5A", {}},
      {"\033[ A", {}},
      {"\033O~", {}},
      {"\033O[", {}},
      {"\033[[1A", {}},
      {"\033[[F", {}},
      {"\033[[[", {}},
      {manyParameters + "Ab", {0x3062}},
      {hugeNumber + "b", {0x3062}},
  });
}

TEST(KeyDecoder, EscapeKey) {
  KeyDecoder d;
  KeyDecoderInit(d);
  EXPECT_FALSE(KeyDecoderAwaitingMore(d));
  Feed(d, "\033");
  EXPECT_TRUE(KeyDecoderAwaitingMore(d));
  EXPECT_EQ(KeyDecoderPeek(d), kEmpty);
  KeyDecoderFlush(d);
  EXPECT_FALSE(KeyDecoderAwaitingMore(d));
  EXPECT_EQ(TakeAll(d), Keys{kEscape});

  ExpectCases({
      // Alt-letter: Escape, then the letter.
      {"\033x", {kEscape, 0x2D78}},
      {"\033\r", {kEscape, 0x1C0D}},
      {"\033\033", {kEscape, kEscape}},
      {"\033\033[A", {kEscape, 0x4800}},
      {"\033\033\033OP", {kEscape, kEscape, 0x3B00}},
      {"\033\xc3\xa9", {kEscape, 0x0082}},
  });
}

TEST(KeyDecoder, CutOffSequences) {
  ExpectCases({
      // The wait runs out mid-sequence (Decode flushes at the end).
      {"\033[", {}},
      {"\033O", {}},
      {"\033[1;5", {}},
      {"\033[[", {}},
      {"\033[" + std::string(40, '1'), {}},
      // A control byte cuts the sequence and then counts as usual.
      {"\033[1\r", {0x1C0D}},
      {"\033[1;\033[B", {0x5000}},
      {"\033O\x7f", {0x0E08}},
      {"\033[" + std::string(40, '1') + "\rx", {0x1C0D, 0x2D78}},
      // A printable byte is a final byte: that sequence names no key.
      {"\033[1xyz", {0x1579, 0x2C7A}},
  });

  // Text after a flush is text, whatever was cut off before it.
  const std::string cuts[] = {"\033[",   "\033O",   "\033[1;",
                              "\033[[",  "\xe2\x96",
                              "\033[" + std::string(40, ';')};
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(testing::PrintToString(cut));
    KeyDecoder d;
    KeyDecoderInit(d);
    Feed(d, cut);
    EXPECT_TRUE(KeyDecoderAwaitingMore(d));
    KeyDecoderFlush(d);
    EXPECT_FALSE(KeyDecoderAwaitingMore(d));
    Feed(d, "ab");
    EXPECT_EQ(TakeAll(d), (Keys{0x1E61, 0x3062}));
  }
}

TEST(KeyDecoder, Utf8Text) {
  ExpectCases({
      {"\xc3\xa9", {0x0082}},          // é
      {"\xe2\x96\x91", {0x00B0}},      // ░
      {"\xc2\xa0", {0x00FF}},          // no-break space
      {"\xe2\x98\xba", {0x0001}},      // ☺
      {"\xe2\x82\xac", {}},            // € is not in CP437
      {"\xf0\x9f\x98\x80x", {0x2D78}}, // nor are emoji
      {"\xc3\xa9\xe2\x96\x91" "a", {0x0082, 0x00B0, 0x1E61}},
      // Malformed: stray continuations, overlong forms, surrogates, bytes
      // never valid, past U+10FFFF, cut short by another byte.
      {"\x80\xbfx", {0x2D78}},
      {"\xc0\xaf\xc1\x81x", {0x2D78}},
      {"\xe0\x80\xaf", {}},
      {"\xed\xa0\x80", {}},
      {"\xf5\x80\x80\x80\xff\xfe", {}},
      {"\xf4\x90\x80\x80", {}},
      {"\xc3x", {0x2D78}},
      {"\xe2\x96x", {0x2D78}},
      {"\xe2\x96\033[A", {0x4800}},
      {"\xc3\xc3\xa9", {0x0082}},
      {"\xe2\x96", {}},
  });
}

TEST(KeyDecoder, QueueIsFifoAndBounded) {
  KeyDecoder d;
  KeyDecoderInit(d);
  EXPECT_EQ(KeyDecoderPeek(d), kEmpty);
  EXPECT_EQ(KeyDecoderTake(d), kEmpty);
  EXPECT_EQ(KeyDecoderRoom(d), kKeyQueueSize);

  Feed(d, "ab");
  EXPECT_EQ(KeyDecoderRoom(d), kKeyQueueSize - 2);
  EXPECT_EQ(KeyDecoderPeek(d), 0x1E61);
  EXPECT_EQ(KeyDecoderTake(d), 0x1E61);
  EXPECT_EQ(KeyDecoderTake(d), 0x3062);
  EXPECT_EQ(KeyDecoderTake(d), kEmpty);

  // Around the ring several times, then full: new keys are dropped.
  for (int round = 0; round < 3; ++round) {
    Feed(d, std::string(kKeyQueueSize - 1, 'x'));
    EXPECT_EQ(TakeAll(d).size(), size_t(kKeyQueueSize - 1));
  }
  Feed(d, std::string(kKeyQueueSize - 1, 'x') + "yz");
  EXPECT_EQ(KeyDecoderRoom(d), 0);
  Keys keys = TakeAll(d);
  ASSERT_EQ(keys.size(), size_t(kKeyQueueSize));
  EXPECT_EQ(keys.back(), 0x1579);
}

TEST(KeyDecoder, RoomCoversWhatAHeldEscapeMayBecome) {
  KeyDecoder d;
  KeyDecoderInit(d);
  Feed(d, std::string(kKeyQueueSize - 2, 'x') + "\033");
  ASSERT_EQ(KeyDecoderRoom(d), 1);
  Feed(d, "y");  // Escape and y: both fit
  EXPECT_EQ(KeyDecoderRoom(d), 0);
  Keys keys = TakeAll(d);
  ASSERT_EQ(keys.size(), size_t(kKeyQueueSize));
  EXPECT_EQ(keys[kKeyQueueSize - 2], kEscape);
  EXPECT_EQ(keys.back(), 0x1579);
}

// Every byte, alone and after each kind of partial key, then text.
TEST(KeyDecoder, EveryByteInEveryState) {
  const std::string prefixes[] = {"",       "\033",    "\033[",    "\033O",
                                  "\033[1", "\033[1;", "\033[[",   "\xc3",
                                  "\xe2",   "\xe2\x96", "\xf0\x9f\x98",
                                  "\033[" + std::string(31, '1')};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::PrintToString(prefix) + " + " + std::to_string(b));
      std::string input = prefix + static_cast<char>(b);
      for (uint16_t key : Decode(input)) ExpectSaneKey(key);
      Keys after = Decode(input + "\r\033[Aq");
      // Whatever came before, the Enter, Up and q that follow survive.
      ASSERT_GE(after.size(), 3u);
      EXPECT_EQ(Keys(after.end() - 3, after.end()),
                (Keys{0x1C0D, 0x4800, 0x1071}));
    }
  }
}

// Random bytes, fed as a reader would (never more than the room), taken
// at random: every key is sane, and none is lost compared with a decoder
// whose queue is emptied after every byte.
TEST(KeyDecoder, FuzzNeverYieldsBadOrLostKeys) {
  const char alphabet[] =
      "\033\033\033[[[OO0123456789;;;~ABCDEFHPQRSZ\r\xc3\xa9";
  std::mt19937 random(20240611);
  KeyDecoder d, reference;
  KeyDecoderInit(d);
  KeyDecoderInit(reference);
  Keys got, expected;
  for (int round = 0; round < 20000; ++round) {
    std::string chunk;
    int length = random() % 24;
    for (int i = 0; i < length; ++i) {
      switch (random() % 3) {
        case 0: chunk += alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: chunk += static_cast<char>(random() % 256); break;
        default: chunk += static_cast<char>('a' + random() % 26); break;
      }
    }
    int room = KeyDecoderRoom(d);
    ASSERT_GE(room, 0);
    if (int(chunk.size()) > room) chunk.resize(room);
    Feed(d, chunk);
    for (char c : chunk) {
      Feed(reference, std::string(1, c));
      for (uint16_t key : TakeAll(reference)) expected.push_back(key);
    }
    if (random() % 4 == 0) {
      KeyDecoderFlush(d);
      KeyDecoderFlush(reference);
      for (uint16_t key : TakeAll(reference)) expected.push_back(key);
    }
    int takes = random() % 3 == 0 ? random() % 24 : 0;  // often full
    for (int i = 0; i < takes && KeyDecoderPeek(d) != kEmpty; ++i) {
      got.push_back(KeyDecoderTake(d));
      ExpectSaneKey(got.back());
    }
  }
  KeyDecoderFlush(d);
  KeyDecoderFlush(reference);
  for (uint16_t key : TakeAll(d)) got.push_back(key);
  for (uint16_t key : TakeAll(reference)) expected.push_back(key);
  for (uint16_t key : got) ExpectSaneKey(key);
  EXPECT_EQ(got, expected);
  EXPECT_GT(got.size(), 10000u);
}

}  // namespace
