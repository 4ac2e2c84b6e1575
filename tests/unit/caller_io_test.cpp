// Output to both sides, the input poll and the line editor.
#include <gtest/gtest.h>

#include <cstring>

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/field_input.h"
#include "door/input_poll.h"
#include "door/sysop_chat.h"
#include "fake/fake_platform.h"

namespace {

// Drives the door's output, its input poll and its line editor against the fake platform. Tests
// queue bytes for the line and keys for the keyboard, then compare what reached the line and the
// local screen. A call counts as remote once the baud in gDoorInfo is set, low byte first: 0x60,
// 0x09 is 0x0960, or 2400. FakeReset clears this shared state before each test, so BeRemote has to
// come after it. Code that may end the door runs inside FakeRun, which gives kFakeReturned if the
// code came back by itself.
void BeRemote() {
  gDoorInfo.raw[door_field::Baud] = 0x60;  // 2400 baud
  gDoorInfo.raw[door_field::Baud + 1] = 0x09;
}

// What the local screen got besides the status lines' blank form, which
// the first poll of a field writes.
std::string LocalText() {
  const std::string blank = "\x1b[1;0H" + std::string(80, ' ') + "\x1b[2;0H" +
                            std::string(80, ' ');
  std::string text = gFake.local;
  // The search starts over after each cut, so every copy goes; each cut shortens the text, so the
  // loop ends.
  for (size_t at; (at = text.find(blank)) != std::string::npos;)
    text.erase(at, blank.size());
  return text;
}

class CallerIoTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeReset(); }
};

TEST_F(CallerIoTest, EmptyLineGoesOutAsOneSpaceToBothSides) {
  BeRemote();
  // An empty text sends nothing at all; the single space comes from SendLine alone.
  SendText(CountedString{});
  EXPECT_EQ(gFake.lineOutput, "");
  SendLine(CountedString{});
  EXPECT_EQ(gFake.lineOutput, " \r\n");
  EXPECT_EQ(gFake.local, " \r\n");
}

TEST_F(CallerIoTest, LocalCallerNeverTouchesTheLine) {
  SendLine(MakeCounted("hello"));
  // A waiting byte and a lost carrier would both matter in a remote call. Here the poll must
  // neither read the one nor end the door over the other.
  gFake.lineInput = {'x'};
  gFake.carrier = false;
  PolledInput input = PollInput(StatusRedraw::WhenDue);
  EXPECT_FALSE(input.fromCaller);
  EXPECT_FALSE(input.got);
  EXPECT_EQ(input.byte, kNoByte);  // even when no key came
  EXPECT_EQ(gFake.lineOutput, "");
  // The byte is still queued, so it was not read and thrown away.
  EXPECT_EQ(gFake.lineInput.size(), 1u);
  EXPECT_EQ(gFake.local, "hello\r\n");
}

TEST_F(CallerIoTest, ColourOnlyForAnsiCallers) {
  CountedString colour = MakeCounted("\x1b[0m");
  EXPECT_EQ(IfAnsi(colour).length, 0);
  gDoorInfo.raw[door_field::Ansi] = 1;
  EXPECT_EQ(View(IfAnsi(colour)), "\x1b[0m");
}

TEST_F(CallerIoTest, EmptyPollRestoresTheCursorAndHandsBackNothing) {
  BeRemote();
  // A place well below the two status lines, so a poll that left the cursor up there would be
  // noticed.
  ScreenSetCursor(gFake.screen, 12, 40);
  PolledInput input = PollInput(StatusRedraw::WhenDue);
  EXPECT_FALSE(input.fromCaller);
  EXPECT_FALSE(input.got);
  EXPECT_EQ(input.byte, kNoByte);
  EXPECT_EQ(gFake.screen.row, 12);
  EXPECT_EQ(gFake.screen.col, 40);
}

TEST_F(CallerIoTest, ByteFromCallerLeavesTheKeyForTheNextPoll) {
  BeRemote();
  gFake.lineInput = {'r'};
  gFake.keys = {CharKey('k')};
  // Both sides have something ready. One poll hands back one byte, the caller's first, and the key
  // must wait in its queue and not be lost.
  PolledInput input = PollInput(StatusRedraw::WhenDue);
  EXPECT_TRUE(input.fromCaller);
  EXPECT_TRUE(input.got);
  EXPECT_EQ(input.byte, 'r');
  input = PollInput(StatusRedraw::WhenDue);
  EXPECT_FALSE(input.fromCaller);
  EXPECT_TRUE(input.got);
  EXPECT_EQ(input.byte, 'k');
}

TEST_F(CallerIoTest, OddKeyCodesAreTakenAndDropped) {
  // A character with scan code FFh, then an extended key without meaning.
  gFake.keys = {0xFF41, ExtendedKey(0x3C), CharKey('z')};
  // Each odd key uses up a poll of its own and gives nothing, so 'z' comes with the third poll and
  // not the first.
  for (int i = 0; i < 2; ++i) {
    PolledInput input = PollInput(StatusRedraw::WhenDue);
    EXPECT_FALSE(input.got);
    EXPECT_EQ(input.byte, kNoByte);
  }
  EXPECT_EQ(PollInput(StatusRedraw::WhenDue).byte, 'z');
  EXPECT_TRUE(gFake.keys.empty());
}

TEST_F(CallerIoTest, LostCarrierEndsTheDoorWithItsMessage) {
  BeRemote();
  gFake.carrier = false;
  CountedString field;
  // The lost carrier ends the door from inside ReadField, so FakeRun gives the exit status 1 and
  // not kFakeReturned.
  EXPECT_EQ(FakeRun([&] { ReadField(27, 0, field); }), 1);
  EXPECT_EQ(gFake.lineOutput, "Carrier lost, Returning to board....\r\n");
  EXPECT_EQ(LocalText(), gFake.lineOutput);
}

TEST_F(CallerIoTest, HangupSignalEndsEvenALocalCall) {
  // BeRemote isn't called: the carrier plays no part in a local call, but the signal must end it
  // all the same.
  gFake.hangupSignalled = true;
  EXPECT_EQ(FakeRun([&] { PollInput(StatusRedraw::WhenDue); }), 1);
  EXPECT_EQ(gFake.local, "Carrier lost, Returning to board....\r\n");
}

// The keyboard is a local call's only way in: its end, once every key it
// gave is taken, ends the door; in a remote call it ends nothing.
TEST_F(CallerIoTest, KeyboardEndEndsALocalCallOnceItsKeysAreTaken) {
  TypeOnKeyboard("ab");
  gFake.keyboardEnds = true;
  CountedString field;
  EXPECT_EQ(FakeRun([&] { ReadField(27, 0, field); }), 1);
  // The "ab" before the message shows that the keys already typed were taken and echoed before the
  // end of the keyboard counted.
  EXPECT_EQ(LocalText(), "abCarrier lost, Returning to board....\r\n");

  // The reset also clears the baud, so BeRemote has to follow it.
  FakeReset();
  BeRemote();
  gFake.keyboardEnds = true;
  TypeOnLine("cd\r");
  EXPECT_EQ(FakeRun([&] { ReadField(27, 0, field); }), kFakeReturned);
  EXPECT_EQ(std::string(View(field)), "cd");
}

// One field typed by a remote caller. "abc" and CR echo as "abc\r\r\n": the CR itself, then the CR
// LF that closes the field. When the field is full the CR is not echoed, which leaves just "\r\n".
// An erased character echoes as "\b \b": back, a blank over it, back again.
struct FieldCase {
  const char* what;
  std::string typed;
  int maxLength;
  std::string result;
  std::string echo;  // what both sides see, the final CR LF included
};

// GoogleTest finds this function by its name and prints the description instead of the struct's
// raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.what; }

// SetUp comes from CallerIoTest, so every case starts from a reset fake.
class ReadFieldTest : public CallerIoTest,
                     public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ReadFieldTest, EditsTheLineAndEchoesToBothSides) {
  const FieldCase& c = GetParam();
  BeRemote();
  TypeOnLine(c.typed);
  CountedString field;
  ASSERT_EQ(FakeRun([&] { ReadField(static_cast<int16_t>(c.maxLength), 0, field); }),
            kFakeReturned);
  EXPECT_EQ(std::string(View(field)), c.result);
  EXPECT_EQ(gFake.lineOutput, c.echo);
  EXPECT_EQ(LocalText(), c.echo);
}

// Exactly as long as the field's limit in these cases, so the next character typed is the first
// one dropped.
const std::string k27(27, 'a');

// In "ab\bc\x7f\r" the backspace takes the b and the delete takes the c, leaving "a". The case
// with a NUL passes its length, 5, because the NUL would otherwise end the string; its literal is
// split so that the b isn't read as part of the \xff escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFieldTest,
    ::testing::Values(
        FieldCase{"plain", "abc\r", 27, "abc", "abc\r\r\n"},
        FieldCase{"empty", "\r", 27, "", "\r\r\n"},
        FieldCase{"full field drops the rest and the CR echo", k27 + "bc\r",
                  27, k27, k27 + "\r\n"},
        FieldCase{"backspace after a full field", k27 + "x\b\r", 27,
                  std::string(26, 'a'), k27 + "\b \b\r\r\n"},
        FieldCase{"backspace and delete both erase", "ab\bc\x7f\r", 27, "a",
                  "ab\b \bc\b \b\r\r\n"},
        FieldCase{"backspace on an empty field", "\b\x7fq\r", 27, "q",
                  "q\r\r\n"},
        FieldCase{"control bytes are dropped", "a\t\n\x1a\x01" "b\r", 27, "ab",
                  "ab\r\r\n"},
        FieldCase{"NUL and FFh are dropped", std::string("a\0\xff" "b\r", 5),
                  27, "ab", "ab\r\r\n"},
        FieldCase{"high characters are kept", "\x80\xe1\xfe\r", 27,
                  "\x80\xe1\xfe", "\x80\xe1\xfe\r\r\n"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
      // Test names may hold only letters, digits and underscores, and must differ within a suite,
      // so "plain" stays as it is and each space becomes an underscore. The cast is needed because
      // isalnum is undefined for negative values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A caller's escape sequences go whole; the fake line gives one byte per
// poll, so each sequence is spread over polls.
INSTANTIATE_TEST_SUITE_P(
    EscapeSequences, ReadFieldTest,
    ::testing::Values(
        FieldCase{"Up and Left before a digit", "\x1b[A\x1b[D1\r", 27, "1", "1\r\r\n"},
        FieldCase{"parameters and intermediates", "a\x1b[1;5~\x1b[?25 q\x1b[200~b\r", 27,
                  "ab", "ab\r\r\n"},
        FieldCase{"ESC O and the byte after it", "\x1bOPa\x1bOA\r", 27, "a", "a\r\r\n"},
        FieldCase{"ESC before another byte goes alone", "\x1bxy\x1b\x1b[Bz\r", 27, "xyz",
                  "xyz\r\r\n"},
        FieldCase{"a sequence ends at 32 bytes without a final byte",
                  "\x1b[" + std::string(30, '1') + "7\x1b[" + std::string(29, '1') + "7x\r",
                  27, "7x", "7x\r\r\n"},
        FieldCase{"a byte of no sequence ends it and counts", "\x1b[1\x80z\x1b[2\r", 27,
                  "\x80z", "\x80z\r\r\n"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
      // The same rule for names applies here: "ESC O and the byte after it" becomes
      // ESC_O_and_the_byte_after_it.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(CallerIoTest, EscapeSequenceSpreadOverWaitsGoesWholeAroundLocalKeys) {
  BeRemote();
  // One piece arrives per wait. The first sequence is ESC [ 1;5 ~ and the second is ESC O B, so
  // only the a between them and the final CR are left for the field.
  const char* pieces[] = {"\x1b", "[", "1;5", "", "~a\x1b", "O", "B\r"};
  int wakes = 0;
  gFake.onWait = [&] {
    // The first sequence is still open at this wait. The sysop's k and [ must go into the field at
    // once, neither swallowed by the caller's sequence nor ending it, which gives "k[a".
    if (wakes == 3) gFake.keys = {CharKey('k'), CharKey('[')};  // the sysop types
    // The bound keeps a further wait from reading past the seven pieces.
    if (wakes < 7) TypeOnLine(pieces[wakes]);
    ++wakes;
  };
  CountedString field;
  ReadField(27, 0, field);
  EXPECT_EQ(View(field), "k[a");
  EXPECT_EQ(gFake.lineOutput, "k[a\r\r\n");
}

TEST_F(CallerIoTest, FieldTakesTheByteOfItsOpeningPoll) {
  TypeOnKeyboard("hi\r");
  CountedString field;
  // ReadField polls once as it opens, and that poll may already bring the h; if its byte were
  // ignored the field would hold just "i".
  ReadField(27, 0, field);
  EXPECT_EQ(View(field), "hi");
  EXPECT_EQ(LocalText(), "hi\r\r\n");
}

TEST_F(CallerIoTest, FieldStartsFromTheTextPassedIn) {
  TypeOnKeyboard("\bZ\r");
  CountedString field = MakeCounted("xy");
  // The 2 says that two characters already stand in the field, so the backspace removes the y and
  // Z takes its place.
  ReadField(27, 2, field);
  EXPECT_EQ(View(field), "xZ");
}

TEST_F(CallerIoTest, ExtendedKeysChangeNothingInAField) {
  BeRemote();
  // The two extended keys stand between a and b, so one that was stored, echoed or taken as the
  // end of the field would change the result.
  gFake.keys = {CharKey('a'), ExtendedKey(0x3C), ExtendedKey(0x49),
                CharKey('b'), CharKey('\r')};
  CountedString field;
  ReadField(27, 0, field);
  EXPECT_EQ(View(field), "ab");
  EXPECT_EQ(gFake.lineOutput, "ab\r\r\n");
}

TEST_F(CallerIoTest, FieldSleepsBetweenEmptyPolls) {
  BeRemote();
  int wakes = 0;
  gFake.onWait = [&] {
    // Both bytes come with the third wait, so the polls before it find nothing.
    if (++wakes == 3) TypeOnLine("x\r");
  };
  CountedString field;
  ReadField(27, 0, field);
  EXPECT_EQ(View(field), "x");
  // Exactly one wait for each empty poll: fewer would mean a busy loop, more a sleep while bytes
  // were ready.
  EXPECT_EQ(gFake.waits, 3);
}

}  // namespace

namespace {

// Every poll tells the consoles' listing who is on line, the minutes left
// and whether the chat is open.
TEST_F(CallerIoTest, PollTellsTheListingTheCallerTheMinutesAndTheChat) {
  const char name[] = "\x08Zo\x94 Owl!";  // counted: 8 characters, CP437
  // The size less one leaves out the closing NUL: the count byte and 8 characters, 9 bytes in all,
  // are copied.
  std::memcpy(gDoorInfo.raw + door_field::UserName, name, sizeof name - 1);
  SetTimeLeft(42);
  PollInput(StatusRedraw::WhenDue);
  EXPECT_EQ(gFake.listedName, "Zo\x94 Owl!");
  EXPECT_EQ(gFake.listedMinutes, 42);
  EXPECT_EQ(gFake.listedDoing, NodeDoing::Field);
  gFake.keys.push_back(ExtendedKey(0x48));  // Up: the minute is in the listing at once
  gChatOpen = true;  // a poll inside the chat
  PollInput(StatusRedraw::WhenDue);
  EXPECT_EQ(gFake.listedMinutes, 43);
  EXPECT_EQ(gFake.listedDoing, NodeDoing::Chat);
}

}  // namespace
