// What an attached console is sent, over the fake console: the whole screen
// when it attaches, then only what changes, and a console that stops
// reading is cut back and later drawn whole.
#include "platform/wire/console_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "fake/fake_platform.h"
#include "platform/wire/console_protocol.h"

namespace {

const std::string kWholeScreen = "\x1b[0m\x1b[H\x1b[2J";

void Show(const std::string& text) {
  ConsoleWriteChars(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The console's side: it takes `most` bytes of what it is owed and gives
// the drawing of the whole frames among them (a frame begun stays held).
struct Console {
  FrameReader reader;
  std::string drawing;
  std::string ends;

  size_t Take(ConsoleFrames& f, size_t most = std::string::npos) {
    std::string_view owed = FramesOwed(f);
    size_t n = std::min(most, owed.size());
    FrameReaderFeed(reader, owed.data(), n);
    FramesTaken(f, n);
    uint8_t type;
    std::string payload;
    while (FrameReaderNext(reader, type, payload)) {
      if (type == kFrameDraw) drawing += payload;
      if (type == kFrameEnd) ends += payload;
    }
    return n;
  }
};

class ConsoleFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    FramesInit(frames);
  }
  ConsoleFrames frames;
  Console console;
};

TEST_F(ConsoleFramesTest, AttachGetsTheWholeScreenThenOnlyWhatChanges) {
  Show("\x1b[1;36mWelcome\x1b[0m\r\nENTER BBS NAME : ");
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
  EXPECT_NE(console.drawing.find("Welcome"), std::string::npos);
  EXPECT_NE(console.drawing.find("ENTER BBS NAME"), std::string::npos);

  // Nothing changed: nothing is sent.
  FramesQueueScreen(frames, gFake.screen);
  EXPECT_TRUE(FramesOwed(frames).empty());

  console.drawing.clear();
  Show("Owl");
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_NE(console.drawing.find("Owl"), std::string::npos);
  EXPECT_EQ(console.drawing.find("Welcome"), std::string::npos);
  EXPECT_EQ(console.drawing.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(console.drawing.size(), 40u) << testing::PrintToString(console.drawing);
}

// Each console has a picture of its own: a second one attaching later gets
// the whole screen although the first is up to date.
TEST_F(ConsoleFramesTest, EachConsoleKeepsItsOwnPicture) {
  Show("first line\r\n");
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  Show("second line");
  ConsoleFrames late;
  FramesInit(late);
  Console lateConsole;
  FramesQueueScreen(frames, gFake.screen);
  FramesQueueScreen(late, gFake.screen);
  console.Take(frames);
  lateConsole.Take(late);
  EXPECT_EQ(lateConsole.drawing.rfind(kWholeScreen, 0), 0u);
  EXPECT_NE(lateConsole.drawing.find("first line"), std::string::npos);
  EXPECT_NE(lateConsole.drawing.find("second line"), std::string::npos);
  EXPECT_EQ(console.drawing.find(kWholeScreen, 1), std::string::npos);
}

TEST_F(ConsoleFramesTest, ConsoleThatStopsReadingIsCutBackAndLaterDrawnWhole) {
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  // It takes half a frame, then nothing, while the screen keeps changing.
  Show("\x1b[2J");
  FramesQueueScreen(frames, gFake.screen);
  Show(std::string(300, 'x'));
  FramesQueueScreen(frames, gFake.screen);
  size_t firstFrame = FrameLength(FramesOwed(frames));
  console.Take(frames, firstFrame / 2);
  int round = 0;
  while (!frames.behind && round < 10000) {
    Show("\x1b[" + std::to_string(1 + round % 25) + ";1H" +
         std::string(80, static_cast<char>('a' + round % 26)));
    FramesQueueScreen(frames, gFake.screen);
    ++round;
  }
  ASSERT_TRUE(frames.behind);
  // Only the rest of the frame it had begun is still owed; more changes
  // queue nothing while it is behind, but the door's end is still sent.
  EXPECT_EQ(FramesOwed(frames).size(), firstFrame - firstFrame / 2);
  Show("changed meanwhile");
  FramesQueueScreen(frames, gFake.screen);
  EXPECT_EQ(FramesOwed(frames).size(), firstFrame - firstFrame / 2);

  // It reads again: the frame is finished, then the whole screen comes.
  console.Take(frames);
  EXPECT_FALSE(frames.behind);
  EXPECT_TRUE(console.reader.held.empty());
  console.drawing.clear();
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
  EXPECT_NE(console.drawing.find("changed meanwhile"), std::string::npos);
}

// Cut back at a frame's end, it owes nothing; once it has room again, the
// next drawing is the whole screen.
TEST_F(ConsoleFramesTest, ConsoleCutBackBetweenFramesIsDrawnWholeWhenItHasRoom) {
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  for (int round = 0; !frames.behind && round < 10000; ++round) {
    Show("\x1b[" + std::to_string(1 + round % 25) + ";1H" +
         std::string(80, static_cast<char>('a' + round % 26)));
    FramesQueueScreen(frames, gFake.screen);
  }
  ASSERT_TRUE(frames.behind);
  EXPECT_TRUE(FramesOwed(frames).empty());
  FramesTaken(frames, 0);
  EXPECT_FALSE(frames.behind);
  FramesQueueScreen(frames, gFake.screen);
  console.drawing.clear();
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
}

TEST_F(ConsoleFramesTest, DoorsEndReachesAConsoleThatIsBehind) {
  frames.behind = true;
  FramesQueue(frames, kFrameListing, "row");
  FramesQueue(frames, kFrameEnd, std::string(1, '\3'));
  console.Take(frames);
  EXPECT_EQ(console.ends, "\3");
}

TEST_F(ConsoleFramesTest, LongDrawingIsCutIntoFramesBeforeEscapes) {
  // Every cell of its own colour: far more than one frame holds.
  for (int r = 1; r <= 25; ++r) {
    Show("\x1b[" + std::to_string(r) + ";1H");
    for (int c = 0; c < 80; ++c) Show("\x1b[" + std::to_string(31 + (r + c) % 7) + "m\xdb");
  }
  FramesQueueScreen(frames, gFake.screen);
  std::string_view owed = FramesOwed(frames);
  int count = 0;
  for (size_t at = 0; at < owed.size(); at += FrameLength(owed.substr(at))) {
    size_t length = FrameLength(owed.substr(at));
    ASSERT_LE(length - kFrameHeaderSize, kDrawFrameMax);
    if (at > 0) {
      EXPECT_EQ(owed[at + kFrameHeaderSize], '\x1b');
    }
    ++count;
  }
  EXPECT_GT(count, 1);
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
}

// A console on a terminal smaller than 80 x 25 gets what fits and the
// note on its last row; after a resize, and after being cut back, the
// whole screen at the size it has then.
TEST_F(ConsoleFramesTest, SmallTerminalGetsWhatFitsAndTheNoteAtEverySize) {
  const std::string note = std::string("\x1b[0;7m") + kTooSmallNote;
  FramesInit(frames, 24, 80);
  Show("\x1b[25;1Hbottom row");
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_NE(console.drawing.find("\x1b[24;1H" + note), std::string::npos) << console.drawing;
  EXPECT_EQ(console.drawing.find("bottom row"), std::string::npos);
  EXPECT_EQ(console.drawing.find("\x1b[25;"), std::string::npos);  // nothing below the note

  console.drawing.clear();
  FramesResize(frames, 30, 100);
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
  EXPECT_NE(console.drawing.find("bottom row"), std::string::npos);
  EXPECT_EQ(console.drawing.find(kTooSmallNote), std::string::npos);

  // Cut back while 20 x 60: drawn whole at that size when it reads again.
  console.drawing.clear();
  FramesResize(frames, 20, 60);
  int round = 0;
  while (!frames.behind && round < 10000) {
    Show("\x1b[" + std::to_string(1 + round % 25) + ";1H" +
         std::string(80, static_cast<char>('a' + round % 26)));
    FramesQueueScreen(frames, gFake.screen);
    ++round;
  }
  ASSERT_TRUE(frames.behind);
  console.Take(frames);
  console.drawing.clear();
  FramesQueueScreen(frames, gFake.screen);
  console.Take(frames);
  EXPECT_EQ(console.drawing.rfind(kWholeScreen, 0), 0u);
  EXPECT_NE(console.drawing.find("\x1b[20;1H" + note), std::string::npos) << console.drawing;
  EXPECT_EQ(console.drawing.find("\x1b[21;"), std::string::npos);
}

}  // namespace
