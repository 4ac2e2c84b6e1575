// Status lines: DrawStatus byte for byte and on the fake local
// screen, and the poll's redraw triggers.
#include "door/status_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/field_input.h"
#include "door/input_poll.h"
#include "door/sysop_keys.h"
#include "door/time_accounting.h"
#include "fake/fake_platform.h"
#include "records.h"

namespace {

// In 2;0 the reset comes last, so the 2 has no lasting effect and the colours start from the
// default.
const std::string kLine1Start = "\x1b[1;0H\x1b[2;0m\x1b[44m\x1b[36mName:";
const std::string kLine1Middle = "\x1b[2;0m\x1b[44m\x1b[36m Location:";
const std::string kLine2Start = "\x1b[2;0H\x1b[44m\x1b[36mSec:";
const std::string kLineEnd = "\x1b[0m\r\n";
// Carries no colour sequence and no line ends: the spaces take the console's current colour, and
// filling row 2 does not scroll.
const std::string kBlankForm = "\x1b[1;0H" + std::string(80, ' ') + "\x1b[2;0H" +
                               std::string(80, ' ');

// A typical caller: JOHN DOE of SOMEWHERE, security 10,
// 45 minutes, 345 KB in 5 uploads, no downloads, ConfAccess 3.
const std::string kExampleLine1 = kLine1Start + "JOHN DOE" + std::string(23, ' ') +
                                  kLine1Middle + "SOMEWHERE" + std::string(26, ' ') +
                                  kLineEnd;
// Built from the strings above, so it must stay below them: constants in one file are initialised
// in order. The upload field is 6 + 12 = 18 characters, the download field 4 + 13 = 17, and
// ConfAccess 3 sets the first two marks.
const std::string kExampleLine2 = kLine2Start + "10   " + "Time:" + "45   " + "UL" +
                                  "345(5)" + std::string(12, ' ') + "DL" + "0(0)" +
                                  std::string(13, ' ') + "ConfAccess:[XX_______]" +
                                  kLineEnd;

void UseCaller(const CallerRecord& c) {
  std::string rec = DoorInfoBytes(c);
  std::memcpy(gDoorInfo.raw, rec.data(), kDoorInfoSize);
}

// Stores the low byte first, so 0x0155 becomes 55 01. This reaches values and bit patterns without
// going through CallerRecord.
void SetWord(int offset, uint16_t value) {
  gDoorInfo.raw[offset] = static_cast<uint8_t>(value & 0xFF);
  gDoorInfo.raw[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The search goes on one byte after each hit, so overlapping matches would be counted too.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// The text between `from` and the next `to` in `s`.
std::string Between(const std::string& s, const std::string& from, const std::string& to) {
  // A missing marker comes back as text naming it, so the caller's comparison fails with a message
  // that says which one was absent.
  size_t a = s.find(from);
  if (a == std::string::npos) return "<" + from + " missing>";
  a += from.size();
  size_t b = s.find(to, a);
  if (b == std::string::npos) return "<" + to + " missing>";
  return s.substr(a, b - a);
}

// Reads the fake screen's cells rather than the bytes written, so it shows what is left after
// wrapping and overwriting. The caller must keep from + n within the row.
std::string Row(int r, int from = 0, int n = kScreenCols) {
  std::string text;
  for (int c = from; c < from + n; ++c) text += static_cast<char>(gFake.screen.cells[r][c].ch);
  return text;
}

// Goes straight to the screen model and leaves gFake.local alone, so this text does not turn up
// among the bytes a test compares.
void WriteOnScreen(const std::string& bytes) {
  for (char c : bytes) ScreenPut(gFake.screen, static_cast<uint8_t>(c));
}

class StatusLinesTest : public ::testing::Test {
 protected:
  // Tests count on starting with the lines hidden and not yet blanked: the first F10 must show
  // them, and the first DrawStatus(false) must write the blank form.
  void SetUp() override {
    FakeReset();
    UseCaller(CallerRecord{});
  }

  // DrawStatus(true) alone; gives what it wrote.
  std::string Drawn() {
    gFake.local.clear();
    DrawStatus(true);
    return gFake.local;
  }

  // Searches both lines from the start, so the caller's name and location must not contain the
  // marker, such as UL or DL.
  std::string Line2Piece(const std::string& from, const std::string& to) {
    return Between(Drawn(), from, to);
  }

  // One poll; gives what it wrote to the local screen.
  std::string Poll(StatusRedraw redraw = StatusRedraw::WhenDue,
                   PolledInput* took = nullptr) {
    PolledInput input;
    gFake.local.clear();
    // Any other result means the poll ended the run instead of returning, and input would then
    // hold nothing useful.
    EXPECT_EQ(FakeRun([&] { input = PollInput(redraw); }), kFakeReturned);
    if (took) *took = input;
    return gFake.local;
  }

  std::string PollWithKey(uint16_t key) {
    gFake.keys.push_back(key);
    return Poll();
  }

  // Sets the flags without drawing, so the first drawing a test sees comes from the trigger it is
  // testing.
  void Show() {
    gStatusShown = true;
    gStatusBlanked = false;
  }

  static size_t Draws(const std::string& written) { return Count(written, kLine1Start); }
};

// --- Drawing -------------------------------------------------------------

TEST_F(StatusLinesTest, TheWorkedExampleByteForByte) {
  // Set beforehand so that the check below proves the drawing cleared it.
  gStatusBlanked = true;
  EXPECT_EQ(Drawn(), kExampleLine1 + kExampleLine2);
  EXPECT_FALSE(gStatusBlanked);
  EXPECT_EQ(gFake.lineOutput, "");
}

TEST_F(StatusLinesTest, TheLinesOnTheScreen) {
  // The door's text below the top two rows, and the cursor there.
  ScreenSetCursor(gFake.screen, 2, 0);
  WriteOnScreen("third row\r\nfourth row");
  DrawStatus(true);

  std::string row0 = "Name:JOHN DOE" + std::string(23, ' ') + " Location:SOMEWHERE" +
                     std::string(25, ' ');
  std::string row1 = "Sec:10   Time:45   UL345(5)" + std::string(12, ' ') + "DL0(0)" +
                     std::string(13, ' ') + "ConfAccess:[XX_______]";
  ASSERT_EQ(row0.size(), 80u);
  ASSERT_EQ(row1.size(), 80u);
  EXPECT_EQ(Row(0), row0);
  // Line 1's 81st character (a space) landed in row 1, column 0, and line 2
  // wrote over it.
  EXPECT_EQ(Row(1), row1);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      EXPECT_EQ(gFake.screen.cells[r][c].attr, 0x13) << r << "," << c;  // cyan on blue
    }
  }
  EXPECT_EQ(Row(2, 0, 9), "third row");
  EXPECT_EQ(Row(3, 0, 10), "fourth row");
  // A blank cell behind the text: the blue of the status lines has not spread into the door's
  // area.
  EXPECT_EQ(gFake.screen.cells[2][10].attr, kDefaultAttr);
  // DrawStatus leaves the cursor behind line 2 (its 80th character moved
  // it to row 2, its LF to row 3); the poll puts it back.
  EXPECT_EQ(gFake.screen.row, 3);
  EXPECT_EQ(gFake.screen.col, 0);
  EXPECT_EQ(ScreenCurrentAttr(gFake.screen), kDefaultAttr);
}

// The field is 31 wide (29 + 2, 1 + 30), but a name of 30 gets no space at all, so the location
// label moves one column to the left.
TEST_F(StatusLinesTest, NamePadding) {
  struct Case {
    size_t length, spaces;
  } cases[] = {{30, 0}, {29, 2}, {0, 31}, {1, 30}};
  for (const Case& c : cases) {
    CallerRecord r;
    r.userName = std::string(c.length, 'N');
    UseCaller(r);
    EXPECT_EQ(Between(Drawn(), kLine1Start, kLine1Middle),
              std::string(c.length, 'N') + std::string(c.spaces, ' '))
        << c.length;
  }
}

TEST_F(StatusLinesTest, LocationPadding) {
  struct Case {
    size_t length, spaces;
  } cases[] = {{0, 35}, {33, 2}, {34, 0}, {35, 0}, {60, 0}, {147, 0}};
  for (const Case& c : cases) {
    CallerRecord r;
    r.location = std::string(c.length, 'L');
    UseCaller(r);
    std::string written = Drawn();
    EXPECT_EQ(Between(written, kLine1Middle, kLineEnd),
              std::string(c.length, 'L') + std::string(c.spaces, ' '))
        << c.length;
    EXPECT_EQ(written.size(), kLine1Start.size() + 31 + kLine1Middle.size() +
                                  c.length + c.spaces + kLineEnd.size() +
                                  kExampleLine2.size());
  }
}

TEST_F(StatusLinesTest, NamesAreReadByTheirLengthByte) {
  // A name of 35 characters runs on into the location's bytes: shown whole.
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
  // The first byte of the record is the name's length; the 35 characters that follow overwrite
  // part of the location, so only the name is compared.
  gDoorInfo.raw[0] = 35;
  std::memcpy(gDoorInfo.raw + 1, text.data(), 35);
  EXPECT_EQ(Between(Drawn(), kLine1Start, kLine1Middle), text);
}

// Up to three digits are filled to five characters, but four digits get no space: 999 takes five
// columns and 1000 only four.
TEST_F(StatusLinesTest, SecurityLevelIsUnsigned) {
  struct Case {
    uint16_t value;
    const char* shown;
  } cases[] = {{0xFFFF, "65535"}, {0, "0    "}, {10, "10   "},
               {999, "999  "},    {1000, "1000"}, {32768, "32768"}};
  for (const Case& c : cases) {
    SetWord(door_field::SecurityLevel, c.value);
    EXPECT_EQ(Line2Piece("Sec:", "Time:"), c.shown) << c.value;
  }
}

// The minus sign counts as a character: -1 is filled to five, while -999 has four already and gets
// nothing.
TEST_F(StatusLinesTest, TimeLeftIsSigned) {
  struct Case {
    int16_t value;
    const char* shown;
  } cases[] = {{-1, "-1   "}, {0, "0    "},  {45, "45   "},  {999, "999  "},
               {1000, "1000"}, {-999, "-999"}, {-32768, "-32768"}, {32767, "32767"}};
  for (const Case& c : cases) {
    SetTimeLeft(c.value);
    EXPECT_EQ(Line2Piece("Time:", "UL"), c.shown) << c.value;
  }
  // The same value as a raw word: the bytes FF FF in the record must read as -1, not 65535.
  SetWord(door_field::TimeLeft, 0xFFFF);
  EXPECT_EQ(Line2Piece("Time:", "UL"), "-1   ");
}

// The kilobytes are signed and the count in brackets unsigned. Padding goes to 18, but 17
// characters get none: 10 digits and (65535) stay at 17, while 9 digits make 16 and gain two
// spaces.
TEST_F(StatusLinesTest, UploadField) {
  CallerRecord r;
  r.uploads = 0;
  r.uploadKBytes = 0;
  UseCaller(r);
  EXPECT_EQ(Line2Piece("UL", "DL"), "0(0)" + std::string(14, ' '));

  r.uploads = 65535;  // unsigned
  r.uploadKBytes = -1;  // signed
  UseCaller(r);
  EXPECT_EQ(Line2Piece("UL", "DL"), "-1(65535)" + std::string(9, ' '));

  r.uploadKBytes = 1234567890;  // 17 characters: no spaces
  UseCaller(r);
  EXPECT_EQ(Line2Piece("UL", "DL"), "1234567890(65535)");

  r.uploadKBytes = 123456789;  // 16 characters: padded to 18
  UseCaller(r);
  EXPECT_EQ(Line2Piece("UL", "DL"), "123456789(65535)  ");

  r.uploadKBytes = INT32_MIN;
  UseCaller(r);
  EXPECT_EQ(Line2Piece("UL", "DL"), "-2147483648(65535)");
}

// One column narrower than the upload field: 0(0) gets 13 spaces here and 14 there, and 17
// characters fill the field exactly.
TEST_F(StatusLinesTest, DownloadField) {
  CallerRecord r;
  UseCaller(r);
  EXPECT_EQ(Line2Piece("DL", "ConfAccess:"), "0(0)" + std::string(13, ' '));

  r.downloads = 65535;
  r.downloadKBytes = 1234567890;  // 17 characters: no spaces
  UseCaller(r);
  EXPECT_EQ(Line2Piece("DL", "ConfAccess:"), "1234567890(65535)");

  r.downloadKBytes = 123456789;  // 16 characters: one space, to 17
  UseCaller(r);
  EXPECT_EQ(Line2Piece("DL", "ConfAccess:"), "123456789(65535) ");

  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  r.downloadKBytes = -2147483647 - 1;
  r.downloads = 7;
  UseCaller(r);
  EXPECT_EQ(Line2Piece("DL", "ConfAccess:"), "-2147483648(7)   ");
}

// Bit 0 is the leftmost mark and bit 8 the rightmost, so 256 sets only the last. Bits 9 to 15 have
// no mark: 0xFE00 shows none. 0x0155 has bits 0, 2, 4, 6 and 8 set and gives every second mark.
TEST_F(StatusLinesTest, ConferenceMarks) {
  struct Case {
    uint16_t value;
    const char* shown;
  } cases[] = {{1, "X________"},      {256, "________X"}, {0xFE00, "_________"},
               {0xFFFF, "XXXXXXXXX"}, {3, "XX_______"},   {0, "_________"},
               {0x0155, "X_X_X_X_X"}};
  for (const Case& c : cases) {
    SetWord(door_field::ConfAccess, c.value);
    EXPECT_EQ(Line2Piece("ConfAccess:[", "]"), c.shown) << c.value;
  }
}

TEST_F(StatusLinesTest, AllLongFieldsStillMakeWholeLines) {
  CallerRecord r;
  r.userName = std::string(30, 'N');
  r.location = std::string(147, 'L');
  r.securityLevel = 65535;
  r.timeLeft = -32768;
  r.uploadKBytes = INT32_MIN;
  r.uploads = 65535;
  r.downloadKBytes = INT32_MIN;
  r.downloads = 65535;
  UseCaller(r);
  std::string written = Drawn();
  std::string line1 = kLine1Start + std::string(30, 'N') + kLine1Middle +
                      std::string(147, 'L') + kLineEnd;
  std::string line2 = kLine2Start + "65535Time:-32768UL-2147483648(65535)DL" +
                      "-2147483648(65535)ConfAccess:[XX_______]" + kLineEnd;
  EXPECT_EQ(written, line1 + line2);
}

TEST_F(StatusLinesTest, AHostileNameLengthIsCutAtTheLinesCapacity) {
  // A length byte of 255 reads the name on into the record; line 1 is then
  // cut at 255 bytes, as a CountedString is, and line 2 still comes whole
  // and sets the colour back. (The name's bytes are the numbers' bytes too.)
  gDoorInfo.raw[0] = 255;
  std::memset(gDoorInfo.raw + 1, 'N', 255);
  std::string written = Drawn();
  ASSERT_GT(written.size(), 255u);
  EXPECT_EQ(written.substr(0, kLine1Start.size()), kLine1Start);
  EXPECT_EQ(written.substr(kLine1Start.size(), 255 - kLine1Start.size()),
            std::string(255 - kLine1Start.size(), 'N'));
  EXPECT_EQ(written.substr(255, kLine2Start.size()), kLine2Start);
  EXPECT_EQ(written.substr(written.size() - kLineEnd.size()), kLineEnd);
  EXPECT_EQ(Count(written, "\r\n"), 1u);
  EXPECT_FALSE(gStatusBlanked);
}

// --- The blank form --------------------------------------------------------

TEST_F(StatusLinesTest, BlankFormIsWrittenOncePerHiding) {
  gFake.local.clear();
  DrawStatus(false);
  EXPECT_EQ(gFake.local, kBlankForm);
  EXPECT_TRUE(gStatusBlanked);
  // gFake.local is not cleared between the calls, so an unchanged string shows that nothing was
  // added.
  DrawStatus(false);
  EXPECT_EQ(gFake.local, kBlankForm);  // the second call writes nothing

  DrawStatus(true);
  EXPECT_FALSE(gStatusBlanked);
  gFake.local.clear();
  DrawStatus(false);
  EXPECT_EQ(gFake.local, kBlankForm);  // written again after a drawing
  DrawStatus(false);
  EXPECT_EQ(gFake.local, kBlankForm);
}

// The blank form keeps the console's colour, so after a red background the cleared rows become
// 0x47: background 4, foreground 7.
TEST_F(StatusLinesTest, BlankFormOnTheScreen) {
  DrawStatus(true);
  ScreenSetCursor(gFake.screen, 2, 0);
  WriteOnScreen("\x1b[41mdoor text");  // the console's colour is now red
  DrawStatus(false);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(Row(r), std::string(80, ' '));
    for (int c = 0; c < kScreenCols; ++c)
      EXPECT_EQ(gFake.screen.cells[r][c].attr, 0x47) << r << "," << c;
  }
  EXPECT_EQ(Row(2, 0, 9), "door text");
  // No line ends: the 80th space of row 1 moves the cursor to the start of
  // row 2, and nothing scrolls.
  EXPECT_EQ(gFake.screen.row, 2);
  EXPECT_EQ(gFake.screen.col, 0);
}

// --- Never to the caller -----------------------------------------------------

TEST_F(StatusLinesTest, LinesNeverReachTheCaller) {
  CallerRecord r;
  r.baud = 2400;
  r.ansi = 1;
  UseCaller(r);
  std::string written = PollWithKey(ExtendedKey(kScanF10));
  EXPECT_EQ(written, kExampleLine1 + kExampleLine2);
  // Up also adds a minute, so the bytes no longer equal the worked example and only the number of
  // drawings is checked.
  written = PollWithKey(ExtendedKey(kScanUp));
  EXPECT_EQ(Draws(written), 1u);
  written = PollWithKey(ExtendedKey(kScanF10));
  EXPECT_EQ(written, kBlankForm);
  Poll(StatusRedraw::Now);
  // Poll clears gFake.local but not lineOutput, so this one check covers all four polls.
  EXPECT_EQ(gFake.lineOutput, "");
}

// --- Toggling ------------------------------------------------------------

TEST_F(StatusLinesTest, F10ShowsAndHidesInTheSamePoll) {
  EXPECT_EQ(PollWithKey(ExtendedKey(kScanF10)), kExampleLine1 + kExampleLine2);
  EXPECT_TRUE(gStatusShown);
  EXPECT_EQ(PollWithKey(ExtendedKey(kScanF10)), kBlankForm);
  EXPECT_FALSE(gStatusShown);
  EXPECT_TRUE(gStatusBlanked);
  EXPECT_EQ(PollWithKey(ExtendedKey(kScanF10)), kExampleLine1 + kExampleLine2);
  EXPECT_TRUE(gStatusShown);
  EXPECT_FALSE(gStatusBlanked);
}

TEST_F(StatusLinesTest, ToggleShowsAndHides) {
  gStatusShown = true;
  ToggleStatusMode();
  EXPECT_FALSE(gStatusShown);
  ToggleStatusMode();
  EXPECT_TRUE(gStatusShown);
}

// --- The redraw triggers -------------------------------------------------

TEST_F(StatusLinesTest, NoTriggerNoDrawing) {
  // The lines are shown throughout, so an empty result means that no trigger held and not that
  // they were hidden.
  Show();
  EXPECT_EQ(Poll(), "");
  EXPECT_EQ(PollWithKey(CharKey('a')), "");
  EXPECT_EQ(PollWithKey(ExtendedKey(60)), "");  // F2
  EXPECT_EQ(PollWithKey(CharKey('\r')), "");    // CR, but the cursor on row 0
  gFake.now.Second = 59;                        // same minute
  EXPECT_EQ(Poll(), "");
}

// The time stays at 999 on Up and at 0 on Down, yet both redraw: the key is the trigger, not a
// changed value. From 45, Up gives 46, and the drawing already has the new time.
TEST_F(StatusLinesTest, UpAndDownRedrawEvenWithoutAChange) {
  Show();
  SetTimeLeft(999);
  std::string written = PollWithKey(ExtendedKey(kScanUp));
  EXPECT_EQ(Draws(written), 1u);
  EXPECT_EQ(Between(written, "Time:", "UL"), "999  ");
  SetTimeLeft(0);
  written = PollWithKey(ExtendedKey(kScanDown));
  EXPECT_EQ(Draws(written), 1u);
  EXPECT_EQ(Between(written, "Time:", "UL"), "0    ");
  SetTimeLeft(45);
  written = PollWithKey(ExtendedKey(kScanUp));
  EXPECT_EQ(Between(written, "Time:", "UL"), "46   ");
}

TEST_F(StatusLinesTest, KeypadEightRedraws) {
  Show();
  SetTimeLeft(45);
  PolledInput input;
  // The high byte is the scan code and the low byte the character. The redraw goes by the scan
  // code alone, while changing the time or toggling the lines needs the key without a character.
  gFake.keys.push_back(static_cast<uint16_t>(kScanUp << 8 | '8'));
  std::string written = Poll(StatusRedraw::WhenDue, &input);
  EXPECT_EQ(Draws(written), 1u);
  EXPECT_TRUE(input.got);
  EXPECT_EQ(input.byte, '8');
  EXPECT_EQ(TimeLeft(), 45);  // a character, not the Up key

  gFake.keys.push_back(static_cast<uint16_t>(kScanDown << 8 | '2'));
  EXPECT_EQ(Draws(Poll()), 1u);
  // A character with F10's scan code redraws but does not toggle.
  gFake.keys.push_back(static_cast<uint16_t>(kScanF10 << 8 | 'x'));
  EXPECT_EQ(Draws(Poll()), 1u);
  EXPECT_TRUE(gStatusShown);
}

TEST_F(StatusLinesTest, ForceRedraws) {
  Show();
  EXPECT_EQ(Poll(StatusRedraw::Now), kExampleLine1 + kExampleLine2);
  // The force holds for one poll only; the next one finds nothing due.
  EXPECT_EQ(Poll(StatusRedraw::WhenDue), "");
}

TEST_F(StatusLinesTest, AMinuteRedrawsWithTheNewTime) {
  Show();
  gFake.now = DosTime{10, 1, 0, 0};
  std::string written = Poll();
  EXPECT_EQ(Draws(written), 1u);
  EXPECT_EQ(Between(written, "Time:", "UL"), "44   ");
  EXPECT_EQ(Poll(), "");  // the same minute again
  // Two minutes pass between these polls and both are taken off at once: 44 becomes 42.
  gFake.now = DosTime{10, 3, 0, 0};
  EXPECT_EQ(Between(Poll(), "Time:", "UL"), "42   ");
}

TEST_F(StatusLinesTest, AMinuteWhileHiddenWritesNothing) {
  // Marks the blank form as written already; otherwise this poll would write it and the result
  // would not be empty.
  gStatusBlanked = true;  // hidden
  gFake.now = DosTime{10, 1, 0, 0};
  EXPECT_EQ(Poll(), "");
  EXPECT_EQ(TimeLeft(), 44);
}

TEST_F(StatusLinesTest, CrOnTheBottomRowsRedraws) {
  Show();
  ScreenSetCursor(gFake.screen, 24, 5);
  // The poll puts the cursor back on row 24, so the next two polls still meet the row condition
  // and differ only in the key.
  EXPECT_EQ(Draws(PollWithKey(CharKey('\r'))), 1u);
  EXPECT_EQ(PollWithKey(CharKey('x')), "");  // not a CR
  EXPECT_EQ(Poll(), "");  // no key: inByte is FFh, not the CR of before

  ScreenSetCursor(gFake.screen, 23, 5);
  EXPECT_EQ(PollWithKey(CharKey('\r')), "");  // row 23 is not below 23

  // A CR from the caller counts as well.
  CallerRecord r;
  r.baud = 9600;
  UseCaller(r);
  // The cursor was on row 23 for the check before, where a CR does not count.
  ScreenSetCursor(gFake.screen, 24, 0);
  TypeOnLine("\r");
  EXPECT_EQ(Draws(Poll()), 1u);
  EXPECT_EQ(gFake.lineOutput, "");
}

TEST_F(StatusLinesTest, OneDrawingWhenSeveralTriggersHold) {
  Show();
  ScreenSetCursor(gFake.screen, 24, 0);
  gFake.now = DosTime{10, 5, 0, 0};
  gFake.keys.push_back(ExtendedKey(kScanUp));
  // Three triggers hold here: the forced redraw, five new minutes and the Up key. The cursor on
  // row 24 adds none, as no CR came.
  EXPECT_EQ(Draws(Poll(StatusRedraw::Now)), 1u);
}

// A drawing by itself ends at row 3, column 0, and the blank form at row 2, column 0, so both F10
// presses would move the cursor if the poll did not restore it.
TEST_F(StatusLinesTest, ThePollPutsTheCursorBack) {
  ScreenSetCursor(gFake.screen, 12, 34);
  PollWithKey(ExtendedKey(kScanF10));
  EXPECT_EQ(gFake.screen.row, 12);
  EXPECT_EQ(gFake.screen.col, 34);
  PollWithKey(ExtendedKey(kScanF10));
  EXPECT_EQ(gFake.screen.row, 12);
  EXPECT_EQ(gFake.screen.col, 34);
}

TEST_F(StatusLinesTest, FirstForcedPollOfAFieldBlanksTheTopTwoLines) {
  WriteOnScreen("greeting one\r\ngreeting two\r\nprompt: ");
  TypeOnKeyboard("ab\r");
  CountedString text;
  ASSERT_EQ(FakeRun([&] { ReadField(27, 0, text); }), kFakeReturned);
  EXPECT_EQ(View(text), "ab");
  // The lines are hidden but not yet blanked, so the field's first poll writes the form over both
  // greetings, before any typed character is echoed.
  EXPECT_EQ(gFake.local.substr(0, kBlankForm.size()), kBlankForm);
  // Later polls of the same field find gStatusBlanked set and write nothing more, so the row 1
  // position appears once.
  EXPECT_EQ(Count(gFake.local, "\x1b[1;0H"), 1u);
  EXPECT_EQ(Row(0), std::string(80, ' '));
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Row(2, 0, 10), "prompt: ab");
  // The prompt was on row 2, and the CR that ends the field moves on to the next row.
  EXPECT_EQ(gFake.screen.row, 3);
  EXPECT_TRUE(gStatusBlanked);
}

TEST_F(StatusLinesTest, TheFieldGoesOnWhereItWasAfterF10) {
  WriteOnScreen("\r\n\r\n\r\nprompt: ");
  // F10 and Up arrive between the letters and must leave no character in the field; Up also raises
  // the time from 45 to 46, which row 1 shows below.
  gFake.keys = {CharKey('a'), ExtendedKey(kScanF10), CharKey('b'),
                ExtendedKey(kScanUp), CharKey('c'), CharKey('\r')};
  CountedString text;
  ASSERT_EQ(FakeRun([&] { ReadField(27, 0, text); }), kFakeReturned);
  EXPECT_EQ(View(text), "abc");
  EXPECT_EQ(Row(3, 0, 11), "prompt: abc");
  EXPECT_EQ(Row(0, 0, 13), "Name:JOHN DOE");
  EXPECT_EQ(Row(1, 0, 16), "Sec:10   Time:46");
  // The drawing passes over this row with its line ends but must print nothing in it.
  EXPECT_EQ(Row(2), std::string(80, ' '));
}

TEST_F(StatusLinesTest, CrOnRow24RedrawsBeforeTheEcho) {
  Show();
  ScreenSetCursor(gFake.screen, 24, 0);
  WriteOnScreen("name: ");
  // Typing x on row 24 draws nothing, as only a CR counts there, so x stands alone between the two
  // drawings. The clock does not move, so both drawings are the same bytes.
  TypeOnKeyboard("x\r");
  CountedString text;
  gFake.local.clear();
  ASSERT_EQ(FakeRun([&] { ReadField(27, 0, text); }), kFakeReturned);
  std::string lines = kExampleLine1 + kExampleLine2;
  // The opening forced poll draws, the CR's poll draws again, and only then
  // the CR is echoed and the line ended.
  EXPECT_EQ(gFake.local, lines + "x" + lines + "\r" + "\r\n");
}

}  // namespace
