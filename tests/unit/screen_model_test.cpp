/*
 * Feeds byte strings to a model of a text screen, 25 rows by 80 columns, and checks the cells,
 * cursor, colours and escape parser that result. A test sets up its own model with ScreenInit and
 * then writes by one of several roads: ScreenPut, which obeys escape sequences, ScreenPutDirect,
 * which shows them as characters, ScreenPutGlyph, which shows control bytes too, or
 * ScreenPutBytes, which takes a whole run. The roads share one cursor and one colour, so tests mix
 * them to show what each leaves untouched. Tables give short inputs with the expected state, and
 * the last tests drive the model with random bytes.
 */
#include "platform/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// The cast keeps bytes from 0x80 up from turning negative where char is signed.
void Feed(ScreenModel& s, std::string_view bytes) {
  for (char c : bytes) ScreenPut(s, static_cast<uint8_t>(c));
}

void FeedDirect(ScreenModel& s, std::string_view bytes) {
  for (char c : bytes) ScreenPutDirect(s, static_cast<uint8_t>(c));
}

// The characters of row `r` from `col`, `n` of them.
std::string Text(const ScreenModel& s, int r, int col, int n) {
  std::string text;
  for (int c = col; c < col + n; ++c) text += static_cast<char>(s.cells[r][c].ch);
  return text;
}

// Compares characters and colours only; cursor, current colour and parser state may differ, so
// callers check those themselves.
bool SameCells(const ScreenModel& a, const ScreenModel& b) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      if (a.cells[r][c].ch != b.cells[r][c].ch ||
          a.cells[r][c].attr != b.cells[r][c].attr) {
        return false;
      }
    }
  }
  return true;
}

bool AllCellsAre(const ScreenModel& s, uint8_t ch, uint8_t attr) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      if (s.cells[r][c].ch != ch || s.cells[r][c].attr != attr) return false;
    }
  }
  return true;
}

// The invariants that no input may break.
void ExpectSound(const ScreenModel& s) {
  // A failed ASSERT leaves only this helper, not the test that called it; a long loop has to look
  // at HasFatalFailure to stop.
  ASSERT_GE(s.row, 0);
  ASSERT_LT(s.row, kScreenRows);
  ASSERT_GE(s.col, 0);
  ASSERT_LT(s.col, kScreenCols);
  ASSERT_GE(s.savedRow, 0);
  ASSERT_LT(s.savedRow, kScreenRows);
  ASSERT_GE(s.savedCol, 0);
  ASSERT_LT(s.savedCol, kScreenCols);
  ASSERT_LE(s.escape.numberCount, 16);
}

TEST(ScreenModel, StartsBlankGreyOnBlackAtHome) {
  ScreenModel s;
  ScreenInit(s);
  EXPECT_TRUE(AllCellsAre(s, ' ', kDefaultAttr));
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 0);
  EXPECT_TRUE(s.wrap);
  EXPECT_EQ(ScreenCurrentAttr(s), kDefaultAttr);
}

// Row and column count from 0 here, while the sequences count from 1: ESC[5;10H is expected as 4,
// 9.
struct CursorCase {
  const char* input;
  int row;
  int col;
};

TEST(ScreenModel, CursorCommandsAndControls) {
  const CursorCase cases[] = {
      {"\x1b[1;0H", 0, 0},
      {"\x1b[5;10H", 4, 9},
      {"\x1b[5;10H\x1b[H", 0, 0},
      {"\x1b[;5H", 0, 4},
      {"\x1b[12H", 11, 0},
      {"\x1b[0;0f", 0, 0},
      {"\x1b[3;4f", 2, 3},
      {"\x1b[99;999H", 24, 79},
      {"\x1b[9999999999;9999999999H", 24, 79},
      {"\x1b[10;10H\x1b[A", 8, 9},
      {"\x1b[10;10H\x1b[0A", 8, 9},
      {"\x1b[10;10H\x1b[3A", 6, 9},
      {"\x1b[10;10H\x1b[50A", 0, 9},
      {"\x1b[10;10H\x1b[B", 10, 9},
      {"\x1b[10;10H\x1b[99B", 24, 9},
      {"\x1b[10;10H\x1b[C", 9, 10},
      {"\x1b[10;10H\x1b[200C", 9, 79},
      {"\x1b[10;10H\x1b[4D", 9, 5},
      {"\x1b[10;10H\x1b[40D", 9, 0},
      {"\x1b[5;5H\x1b[s\x1b[20;70H\x1b[u", 4, 4},
      {"\x1b[u", 0, 0},
      {"abc", 0, 3},
      {"abc\n", 1, 3},
      {"abc\r", 0, 0},
      {"abc\r\n", 1, 0},
      {"\b", 0, 0},
      {"abc\b", 0, 2},
      {"ab\x07", 0, 2},
      {"\t", 0, 8},
      {"1234567\t", 0, 8},
      {"12345678\t", 0, 16},
      {"\x1b[1;76H\t", 0, 79},
      {"\x1b[1;80H\t", 0, 79},
      {"\x1b[25;1H\n", 24, 0},
  };
  // A missing or zero number acts as 1, moves stop at the edges, and a tab goes to the next
  // multiple of 8 but no further than column 79. Column 7 thus goes to 8, and column 8 to 16.
  for (const CursorCase& c : cases) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, c.input);
    EXPECT_EQ(s.row, c.row) << testing::PrintToString(c.input);
    EXPECT_EQ(s.col, c.col) << testing::PrintToString(c.input);
  }
}

TEST(ScreenModel, ControlsWriteNothing) {
  ScreenModel s;
  ScreenInit(s);
  // The two backspaces bring the cursor from column 2 to 0 and the tab takes it to 8, yet "ab"
  // must stay and no blanks or glyphs may be written on the way.
  Feed(s, "ab\x07\b\b\t\r\n");
  EXPECT_EQ(Text(s, 0, 0, 10), "ab        ");
  EXPECT_EQ(Text(s, 1, 0, 10), "          ");
}

// The low three bits are the foreground, 0x08 is bright, 0x70 the background and 0x80 blink. The
// sequences number red 1 and blue 4, the attribute the other way round, so 31 gives 0x04 and 34
// gives 0x01.
struct AttrCase {
  const char* input;
  uint8_t attr;
};

TEST(ScreenModel, GraphicsRendition) {
  const AttrCase cases[] = {
      {"\x1b[1m\x1b[44m\x1b[36m", 0x1B},
      {"\x1b[31m", 0x04},
      {"\x1b[32m", 0x02},
      {"\x1b[33m", 0x06},
      {"\x1b[34m", 0x01},
      {"\x1b[35m", 0x05},
      {"\x1b[36m", 0x03},
      {"\x1b[30;47m", 0x70},
      {"\x1b[33;42m", 0x26},
      {"\x1b[45m", 0x57},
      {"\x1b[1;5;37;41m", 0xCF},
      {"\x1b[35m\x1b[1m", 0x0D},
      {"\x1b[7m", 0x70},
      {"\x1b[1;7m", 0x78},
      {"\x1b[34;43;7m", 0x16},
      {"\x1b[8m", 0x00},
      {"\x1b[44;1;8m", 0x11},
      {"\x1b[1;31m\x1b[m", 0x07},
      {"\x1b[1;31m\x1b[0m", 0x07},
      {"\x1b[1;5;7;8;31;44m\x1b[0;32m", 0x02},
      {"\x1b[31;;32m", 0x02},  // the empty number is a 0: reset
      {"\x1b[2m", 0x07},
      {"\x1b[1;31;2;4;22;39;49;38;48m", 0x0C},
      {"\x1b[65567m", 0x07},  // clamped, so it can't wrap round to 31
  };
  // Codes act in order on the attribute so far. For 34;43;7 the colours are foreground 1 and
  // background 6, 0x61, and the reverse swaps them to 0x16. Bright isn't swapped: 1;7 gives 0x78.
  // Code 8 copies the background into the foreground and drops bright, so 44;1;8 ends as 0x11.
  for (const AttrCase& c : cases) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, c.input);
    EXPECT_EQ(ScreenCurrentAttr(s), c.attr) << testing::PrintToString(c.input);
    // The attribute reported and the one stored with a written character are checked apart, as
    // they could differ.
    Feed(s, "x");
    EXPECT_EQ(s.cells[0][0].ch, 'x');
    EXPECT_EQ(s.cells[0][0].attr, c.attr) << testing::PrintToString(c.input);
  }
}

TEST(ScreenModel, CharacterInColumn80MovesOnAtOnce) {
  ScreenModel s;
  ScreenInit(s);
  // 79 characters fill columns 0 to 78 and leave the cursor on the last column, still in row 0.
  Feed(s, std::string(79, 'a'));
  EXPECT_EQ(s.col, 79);
  Feed(s, "b");
  EXPECT_EQ(s.cells[0][79].ch, 'b');
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 0);
  Feed(s, "c");
  EXPECT_EQ(s.cells[1][0].ch, 'c');
}

TEST(ScreenModel, WrapOffOverwritesTheLastColumn) {
  for (const char* off : {"\x1b[?7l", "\x1b[=7l"}) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, off);
    EXPECT_FALSE(s.wrap);
    // The 79 letters reach column 78; b, c and d then all land in column 79, and only the last one
    // remains.
    Feed(s, std::string(79, 'a') + "bcd");
    EXPECT_EQ(s.cells[0][79].ch, 'd');
    EXPECT_EQ(s.cells[0][78].ch, 'a');
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.col, 79);
    EXPECT_EQ(s.cells[1][0].ch, ' ');
  }
  for (const char* on : {"\x1b[?7h", "\x1b[=7h"}) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, "\x1b[?7l");
    Feed(s, on);
    EXPECT_TRUE(s.wrap);
    // 80 letters fill row 0 and the 81st goes to row 1, which leaves the cursor at column 1.
    Feed(s, std::string(81, 'a'));
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 1);
  }
}

TEST(ScreenModel, OtherModesLeaveWrapAlone) {
  // A marker counts only as the first byte: after a digit or a ';' the
  // sequence is one the driver doesn't know.
  for (const char* input : {"\x1b[7l", "\x1b[=3l", "\x1b[?25l", "\x1b[>7l",
                            "\x1b[0?7l", "\x1b[00=7l", "\x1b[;?7l"}) {
    // Wrap is on after the start, so a sequence misread as the wrap command would show as false.
    ScreenModel s;
    ScreenInit(s);
    Feed(s, input);
    EXPECT_TRUE(s.wrap) << testing::PrintToString(input);
  }
}

TEST(ScreenModel, LineFeedOnTheBottomRowScrolls) {
  ScreenModel s;
  ScreenInit(s);
  // The blue background is set after "bottom" is written, so the scrolled text must keep 0x07 and
  // only the new line take 0x17. A line feed keeps the column, here 6.
  Feed(s, "top\r\nsecond\x1b[25;1Hbottom\x1b[44m\n");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 6);
  EXPECT_EQ(Text(s, 0, 0, 6), "second");
  EXPECT_EQ(Text(s, 23, 0, 6), "bottom");
  EXPECT_EQ(s.cells[23][0].attr, 0x07);
  for (int c = 0; c < kScreenCols; ++c) {
    EXPECT_EQ(s.cells[24][c].ch, ' ');
    EXPECT_EQ(s.cells[24][c].attr, 0x17);  // the new line has the current attr
  }
}

TEST(ScreenModel, WrapOnTheBottomRowScrolls) {
  ScreenModel s;
  ScreenInit(s);
  // x and y fill columns 78 and 79 of the bottom row. The wrap behind y scrolls at once, so both
  // are found in row 23 and "top" is gone from row 0.
  Feed(s, "top\x1b[25;79Hxy");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 0);
  EXPECT_EQ(Text(s, 23, 78, 2), "xy");
  EXPECT_EQ(Text(s, 0, 0, 3), "   ");
  Feed(s, "z");
  EXPECT_EQ(s.cells[24][0].ch, 'z');
}

TEST(ScreenModel, EraseDisplayClearsWithCurrentAttrAndHomes) {
  ScreenModel s;
  ScreenInit(s);
  // 0x1E is the blue background 0x10, bright 0x08 and the foreground 0x06 of code 33.
  Feed(s, "hello\x1b[10;10Hworld\x1b[1;33;44m\x1b[2J");
  EXPECT_TRUE(AllCellsAre(s, ' ', 0x1E));
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 0);
}

TEST(ScreenModel, OtherEraseDisplaysAreIgnored) {
  for (const char* input : {"\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[3J"}) {
    ScreenModel s;
    ScreenInit(s);
    // The cursor is moved away from home first, so that an unwanted homing shows as well as an
    // unwanted clear.
    Feed(s, "hello\x1b[10;10H");
    Feed(s, input);
    EXPECT_EQ(Text(s, 0, 0, 5), "hello") << testing::PrintToString(input);
    EXPECT_EQ(s.row, 9);
  }
}

TEST(ScreenModel, EraseToEndOfLine) {
  ScreenModel s;
  ScreenInit(s);
  // The 160 letters fill rows 0 and 1 exactly. The erase from column 10 must stop at the end of
  // row 0 and leave the b's alone.
  Feed(s, std::string(80, 'a') + std::string(80, 'b'));
  Feed(s, "\x1b[1;11H\x1b[41m\x1b[K");
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 10);
  EXPECT_EQ(Text(s, 0, 0, 10), std::string(10, 'a'));
  for (int c = 10; c < kScreenCols; ++c) {
    EXPECT_EQ(s.cells[0][c].ch, ' ');
    EXPECT_EQ(s.cells[0][c].attr, 0x47);
  }
  EXPECT_EQ(Text(s, 1, 0, 80), std::string(80, 'b'));
}

TEST(ScreenModel, EveryOtherByteShowsAsItsCharacter) {
  for (int b = 0; b < 256; ++b) {
    // These six are bell, backspace, tab, line feed, carriage return and escape, which the driver
    // acts on. The rest, 0 and 255 among them, take a cell.
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) continue;
    ScreenModel s;
    ScreenInit(s);
    Feed(s, "\x1b[32m");
    ScreenPut(s, static_cast<uint8_t>(b));
    EXPECT_EQ(s.cells[0][0].ch, b);
    EXPECT_EQ(s.cells[0][0].attr, 0x02);
    EXPECT_EQ(s.col, 1) << "byte " << b;
  }
}

// Sequences the driver doesn't know: consumed whole, nothing changes, and
// the text after them shows where the cursor was.
TEST(ScreenModel, UnknownSequencesAreConsumed) {
  const char* cases[] = {
      "\x1b[6n",       "\x1b[>5m",   "\x1b[?1m",   "\x1b[=3h",
      "\x1b[?25l",     "\x1b[1 q",   "\x1b[5;20r", "\x1b[2;1;5X",
      "\x1b[@",        "\x1b[3:4m",  "\x1b[1\x80\xffz",
      "\x1b[12;\x01\x02\x0a\x0dz",  // control bytes inside are consumed too
      "\x1b[7h",       "\x1b[3\x0a" "4m",
  };
  for (const char* input : cases) {
    ScreenModel s;
    ScreenInit(s);
    // Wrap off, a colour other than the default and a cursor away from home make it visible if a
    // sequence resets or switches one of them; ESC[7h would turn wrap on if its missing marker
    // were overlooked.
    Feed(s, "\x1b[?7l\x1b[33m\x1b[3;7H");
    ScreenModel before = s;
    Feed(s, input);
    EXPECT_TRUE(SameCells(s, before)) << testing::PrintToString(input);
    EXPECT_EQ(s.row, 2) << testing::PrintToString(input);
    EXPECT_EQ(s.wrap, false) << testing::PrintToString(input);
    // The column isn't compared above; the text landing at column 6 proves it, and also that the
    // parser is back to plain text.
    Feed(s, "ok");
    EXPECT_EQ(Text(s, 2, 6, 2), "ok") << testing::PrintToString(input);
    EXPECT_EQ(s.cells[2][6].attr, 0x06) << testing::PrintToString(input);
  }
}

TEST(ScreenModel, ThousandsOfHugeParametersAreConsumed) {
  // One sequence per kind of ending: colours, an unknown command, an erase and a mode. A clamped
  // number equals no known code, so none of them may change anything.
  for (char final : {'m', 'z', 'J', 'h'}) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, "\x1b[2;3H");
    ScreenModel before = s;
    std::string seq = "\x1b[";
    for (int i = 0; i < 5000; ++i) seq += "99999999999999999999;";
    Feed(s, seq);
    // Checked before the final byte, while the sequence is still open and the numbers are being
    // stored.
    EXPECT_LE(s.escape.numberCount, 16);
    ScreenPut(s, static_cast<uint8_t>(final));
    EXPECT_TRUE(SameCells(s, before)) << final;
    EXPECT_EQ(ScreenCurrentAttr(s), 0x07) << final;
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 2);
    Feed(s, "ok");
    EXPECT_EQ(Text(s, 1, 2, 2), "ok");
  }
}

TEST(ScreenModel, NumbersClampAndOnlySixteenAreKept) {
  ScreenModel s;
  ScreenInit(s);
  // In 16 bits these would wrap to 1 and 2, near the top left corner; clamped, they lead to the
  // bottom right.
  Feed(s, "\x1b[65537;65538H");  // wrapping round would give 1;2
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 79);

  std::string sixteenth = "\x1b[";
  // Fifteen zeros make the 31 the sixteenth number, the last one kept, so it still sets red.
  for (int i = 0; i < 15; ++i) sixteenth += "0;";
  Feed(s, sixteenth + "31m");
  EXPECT_EQ(ScreenCurrentAttr(s), 0x04);

  std::string seventeenth = "\x1b[";
  // With sixteen zeros the 32 is the seventeenth number and is lost. The zeros reset the red left
  // from above, which gives 0x07 and not the 0x02 of green.
  for (int i = 0; i < 16; ++i) seventeenth += "0;";
  Feed(s, seventeenth + "32m");
  EXPECT_EQ(ScreenCurrentAttr(s), 0x07);
}

struct CutCase {
  const char* input;
  const char* text;  // row 0 from column 0
  uint8_t attr;      // of the first cell
};

TEST(ScreenModel, CutOffSequencesAndStrayEscapes) {
  const CutCase cases[] = {
      {"\x1b[1;3\x1b[32mHi", "Hi", 0x02},
      {"\x1b[\x1b[31mHi", "Hi", 0x04},
      {"\x1b\x1b[31mHi", "Hi", 0x04},
      {"\x1bXab", "Xab", 0x07},  // ESC without '[' is dropped
      {"\x1b" "7ab", "7ab", 0x07},
      {"\x1b\rab", "ab", 0x07},
      {"\x1b[33", "", 0x07},  // still waiting for the final byte
  };
  // An ESC inside a sequence drops it and starts a new one: in the first case the 1 is never
  // applied, so the colour is 0x02 and not the bright 0x0A.
  for (const CutCase& c : cases) {
    ScreenModel s;
    ScreenInit(s);
    Feed(s, c.input);
    std::string text = c.text;
    // One cell more than the text is compared, so a stray character behind it is noticed too.
    EXPECT_EQ(Text(s, 0, 0, static_cast<int>(text.size()) + 1), text + " ")
        << testing::PrintToString(c.input);
    EXPECT_EQ(s.cells[0][0].attr, c.attr) << testing::PrintToString(c.input);
  }
  ScreenModel s;
  ScreenInit(s);
  Feed(s, "\x1b[33");
  // The open sequence swallows CR and LF, so no new line begins. Row 0 also shows that the 33
  // wasn't used as a row, which would have clamped to 24.
  Feed(s, "\r\nHello");  // the 'H' ends the sequence: a cursor home
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 4);
  EXPECT_EQ(Text(s, 0, 0, 4), "ello");
}

TEST(ScreenModel, DirectWriterShowsEscapesAsCharacters) {
  ScreenModel s;
  ScreenInit(s);
  Feed(s, "\x1b[36m");
  // ESC[31m takes cells 0 to 4 as glyphs, A, the tab and 0x01 the next three. The bell takes no
  // cell, and the backspace puts B over the x in cell 8. CR and LF still move the cursor.
  FeedDirect(s, "\x1b[31mA\t\x01\x07x\bB\r\nC");
  EXPECT_EQ(Text(s, 0, 0, 9), "\x1b[31mA\t\x01" "B");
  EXPECT_EQ(s.cells[0][0].attr, 0x03);
  EXPECT_EQ(s.cells[1][0].ch, 'C');
  EXPECT_EQ(ScreenCurrentAttr(s), 0x03);
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
}

TEST(ScreenModel, DirectWriterLeavesTheParserAlone) {
  ScreenModel s;
  ScreenInit(s);
  // The sequence is left half read, with the direct X between its two parts. X must take the old
  // colour, and the later "1m" must still complete the 31 for Y.
  Feed(s, "\x1b[3");
  FeedDirect(s, "X");
  Feed(s, "1mY");
  EXPECT_EQ(Text(s, 0, 0, 2), "XY");
  EXPECT_EQ(s.cells[0][0].attr, 0x07);
  EXPECT_EQ(s.cells[0][1].attr, 0x04);
}

TEST(ScreenModel, DirectWriterAlwaysWraps) {
  ScreenModel s;
  ScreenInit(s);
  // Wrap is off for the driver and the cursor stands on the last cell. The direct writer wraps and
  // scrolls all the same, so a moves up to row 23 and b starts row 24.
  Feed(s, "\x1b[?7l\x1b[25;80H");
  FeedDirect(s, "ab");
  EXPECT_EQ(s.cells[23][79].ch, 'a');
  EXPECT_EQ(s.cells[24][0].ch, 'b');
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 1);
}

// A program's glyph: every byte, controls included, is a character in the
// current colours; the cursor wraps as the driver's wrap setting says.
TEST(ScreenModel, GlyphsShowControlBytesAndFollowTheWrapSetting) {
  ScreenModel s;
  ScreenInit(s);
  Feed(s, "\x1b[31m\x1b[1;79H");
  // The cursor starts at column 78, so the line feed's glyph fills the last column and the wrap
  // puts the bell's glyph at the start of row 1.
  for (uint8_t b : {uint8_t(0x1B), uint8_t('\n'), uint8_t(0x07)}) ScreenPutGlyph(s, b);
  EXPECT_EQ(s.cells[0][78].ch, 0x1B);
  EXPECT_EQ(s.cells[0][79].ch, '\n');
  EXPECT_EQ(s.cells[1][0].ch, 0x07);
  EXPECT_EQ(s.cells[1][0].attr, 0x04);
  EXPECT_EQ(s.escape.state, EscapeState::Text);  // the parser saw none of it

  // With wrap off both glyphs go to the same last cell: b replaces a, and nothing scrolls.
  Feed(s, "\x1b[?7l\x1b[25;80H");
  ScreenPutGlyph(s, 'a');
  ScreenPutGlyph(s, 'b');
  EXPECT_EQ(s.cells[24][79].ch, 'b');
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 79);

  Feed(s, "\x1b[?7h");
  ScreenPutGlyph(s, 'c');  // the last cell, then a scroll
  EXPECT_EQ(s.cells[23][79].ch, 'c');
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 0);
}

TEST(ScreenModel, SetCursorClamps) {
  struct SetCase {
    // The positions asked for count from 0, unlike those in a cursor sequence: 12, 34 stays 12,
    // 34. The extremes of int check that clamping doesn't overflow.
    int askRow, askCol, row, col;
  };
  const SetCase cases[] = {
      {12, 34, 12, 34},          {-5, -5, 0, 0},
      {100, 100, 24, 79},        {INT_MIN, INT_MIN, 0, 0},
      {INT_MAX, INT_MIN, 24, 0}, {24, 79, 24, 79},
  };
  for (const SetCase& c : cases) {
    ScreenModel s;
    ScreenInit(s);
    ScreenSetCursor(s, c.askRow, c.askCol);
    EXPECT_EQ(s.row, c.row) << c.askRow;
    EXPECT_EQ(s.col, c.col) << c.askCol;
  }
}

// Every byte value in every parser state.
TEST(ScreenModel, EveryByteInEveryStateIsSafe) {
  // Each prefix leaves the parser at a different point: plain text, behind ESC, behind the
  // bracket, within the numbers, behind a marker, or behind a blank that makes the sequence
  // unknown.
  const char* prefixes[] = {"",      "\x1b",    "\x1b[",    "\x1b[5;",
                            "\x1b[?", "\x1b[=7", "\x1b[1 ", "\x1b[25;80H"};
  for (const char* prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      ScreenModel s;
      ScreenInit(s);
      // From the last cell a printed byte has to wrap and scroll, the case in which a wrong row
      // would lead outside the cells.
      Feed(s, "\x1b[25;80H");
      Feed(s, prefix);
      ScreenPut(s, static_cast<uint8_t>(b));
      ExpectSound(s);
      // The ESC starts afresh whatever the byte before left open.
      Feed(s, "\x1b[Hok");
      ExpectSound(s);
      ScreenPutDirect(s, static_cast<uint8_t>(b));
      ExpectSound(s);
    }
  }
}

// Random bytes, weighted toward the ones the parser cares about.
TEST(ScreenModel, RandomInputKeepsTheScreenSound) {
  const char interesting[] = "\x1b[;0123456789?=HfABCDsuJKmhl\r\n\b\t\x07 ";
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(437);
  ScreenModel s;
  ScreenInit(s);
  for (int i = 0; i < 300000; ++i) {
    uint32_t r = rng();
    // Bit 0 chooses the source and the bits from 8 up the byte; the - 1 leaves out the NUL that
    // closes the literal.
    uint8_t byte = (r & 1) ? interesting[(r >> 8) % (sizeof interesting - 1)]
                           : static_cast<uint8_t>(r >> 8);
    // About one byte in fifty goes through the direct writer, often in the middle of a sequence.
    if ((r >> 20) % 50 == 0) {
      ScreenPutDirect(s, byte);
    } else {
      ScreenPut(s, byte);
    }
    ExpectSound(s);
    if (HasFatalFailure()) return;
  }
}

// Runs of bytes take a faster road through the text; they must end where
// the same bytes one at a time end, on every kind of input.
TEST(ScreenModelRuns, ARunEndsAsItsBytesOneByOne) {
  std::mt19937 random(11);
  // Static storage starts as zeros, padding included, which the memcmp below relies on. Neither
  // model is set up anew between rounds, so a run may begin inside a sequence that the round
  // before left open.
  static ScreenModel byRun, byByte;
  ScreenInit(byRun);
  ScreenInit(byByte);
  const char alphabet[] = "\x1b[;0123456789m=?7hlHJKABCDsu\r\n\b\tab \xfe";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // Lengths run from 0 to 399, so an empty run is tried as well as runs that cross several rows.
    size_t length = random() % 400;
    // One byte in eight is drawn from the full range; the others come from the alphabet, so that
    // whole sequences and stretches of plain text both occur.
    for (size_t j = 0; j < length; ++j)
      bytes += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % (sizeof alphabet - 1)];
    ScreenPutBytes(byRun, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (char c : bytes) ScreenPut(byByte, static_cast<uint8_t>(c));
    // Comparing the whole object covers cursor, saved cursor, colours and parser state as well as
    // the cells. A new member that the two roads set differently would fail here too.
    ASSERT_EQ(std::memcmp(&byRun, &byByte, sizeof byRun), 0) << "round " << round;
  }
}

}  // namespace
