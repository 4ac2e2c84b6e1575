// The sysop's chat: its screens, the marker file, the shared line with its
// word wrap, and the poll's keys and carrier watch while it is open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/field_input.h"
#include "door/input_poll.h"
#include "door/status_lines.h"
#include "door/sysop_chat.h"
#include "door/sysop_keys.h"
#include "fake/fake_platform.h"
#include "unit/file_fixture.h"

namespace {

// One byte from the caller's line or one key of the local keyboard.
struct Input {
  bool fromCaller;
  // For the caller this is a plain byte, 0 to 255. For the sysop it is a key code made by CharKey
  // or ExtendedKey, so Play can queue it as it stands.
  uint16_t code;
};
using Script = std::vector<Input>;

Script Caller(const std::string& bytes) {
  Script s;
  // The cast goes through uint8_t because char may be signed: FFh has to stay 255 and not be
  // widened to 65535.
  for (char c : bytes) s.push_back({true, static_cast<uint8_t>(c)});
  return s;
}

Script Sysop(const std::string& bytes) {
  Script s;
  for (char c : bytes) s.push_back({false, CharKey(static_cast<uint8_t>(c))});
  return s;
}

// A single keypress is a script of its own, so it can be joined to typed text with the operator
// below.
Script Key(int scan) { return {{false, ExtendedKey(static_cast<uint8_t>(scan))}}; }

Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the chat sends around its conversation when neither screen file is
// there: the start screen's opening line and its one empty line, the two
// lines after it; the end screen's opening line and its one empty line.
const std::string kOpening = " \r\n \r\n \r\n \r\n";
// This is the form without ANSI. With ANSI on, the second line carries a colour code instead of
// the space, so tests that turn it on spell out their own ending.
const std::string kClosing = " \r\n \r\n";
// Steps back, overwrites the character with a space and steps back again, so each erased column
// costs three bytes of output.
const std::string kErase = "\b \b";

std::string Erased(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kErase;
  return s;
}

std::string Rep(int count, char c) { return std::string(count, c); }

void BeRemote() {
  // The rate is a 16-bit value with its low byte first: 0x60 and 0x09 give 0x0960, which is 2400.
  // A rate of zero makes the call a local one, as LocalCallWorksOnTheLocalScreenAlone shows.
  gDoorInfo.raw[door_field::Baud] = 0x60;  // 2400 baud
  gDoorInfo.raw[door_field::Baud + 1] = 0x09;
}

// The chat's own directory is the current one, and drive C: is the
// fixture's directory, where the end screen lives in bbs\node0.
class ChatTest : public FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    env_.Set("DIALROLL_DRIVE_C", dir_);
    MakeDir("bbs");
    MakeDir("bbs/node0");
    FakeReset();
    gStatusBlanked = true;  // hidden status lines write nothing more
    SetChatSuffix(MakeCounted("1"));
    BeRemote();
  }

  void TearDown() override {
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cwd not restored";
    FileFixture::TearDown();
  }

  // Opens a chat with F1 in a poll of `body` (by default one poll), then
  // hands out `script` one input at a time, whenever the door waits.
  // `atWait` sees each wait with the count of inputs handed out so far.
  int Play(const Script& script,
           const std::function<void(size_t)>& atWait = {},
           const std::function<void()>& body = {}) {
    // A test that passes its own body must queue the opening F1 itself, at the point in its input
    // where the chat is to start.
    if (!body) gFake.keys.push_back(ExtendedKey(kScanF1));
    size_t next = 0;
    gFake.onWait = [&] {
      // The observer runs before the next input is queued, so a count of n means that n inputs
      // were handed out at earlier waits and the door has come back to wait again. It is also
      // called once the script is used up.
      if (atWait) atWait(next);
      if (next == script.size()) return;
      const Input& in = script[next++];
      if (in.fromCaller) {
        // One input per wait keeps the order between the two sides exact. If both queues were
        // filled at once, the order in which the poll reads them would decide the outcome.
        gFake.lineInput.push_back(static_cast<uint8_t>(in.code));
      } else {
        gFake.keys.push_back(in.code);
      }
    };
    int code = FakeRun(body ? body : [] {
      PollInput(StatusRedraw::WhenDue);
    });
    gFake.onWait = nullptr;  // it refers to this call's script
    return code;
  }

  // The caller's side between the screens; the local screen got the same.
  std::string Conversation() const {
    const std::string& out = gFake.lineOutput;
    // The checks here are of the non-fatal kind because the fatal ones can't be used in a function
    // that returns a value.
    EXPECT_EQ(gFake.local, out);
    // The size test must come first. Both frames are made of the same \" \\r\\n\" lines, so the 12
    // opening bytes alone would match at both ends; at least 18 are needed. It also keeps the
    // unsigned subtractions here and below from wrapping round.
    bool framed = out.size() >= kOpening.size() + kClosing.size() &&
                  out.compare(0, kOpening.size(), kOpening) == 0 &&
                  out.compare(out.size() - kClosing.size(), kClosing.size(),
                              kClosing) == 0;
    EXPECT_TRUE(framed) << out;
    // Hands back everything, so the caller's comparison fails with the full text in view.
    if (!framed) return out;
    return out.substr(kOpening.size(),
                      out.size() - kOpening.size() - kClosing.size());
  }

  std::string oldCwd_;
};

// --- The screens ------------------------------------------------------------

struct ScreenCase {
  // Also turned into the test's name, so it must stay unique after every character that is not a
  // letter or digit has become an underscore.
  const char* what;
  // No value means no file is written, while an empty string writes a file of zero bytes; the
  // cases cover both.
  std::optional<std::string> startFile;  // chatstar.asc, when there is one
  std::optional<std::string> endFile;    // c:\bbs\node0\chatend.asc
  bool ansi;
  std::string opening;  // sent before the conversation
  std::string closing;  // sent after it
};

// Keeps raw escape codes and 300-character lines out of the test runner's listing of the
// parameter.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }

class ChatScreenTest : public ChatTest,
                       public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ChatScreenTest, SendsTheScreensLineByLine) {
  const ScreenCase& c = GetParam();
  if (c.startFile) PutFile("chatstar.asc", *c.startFile);
  if (c.endFile) PutFile("bbs/node0/chatend.asc", *c.endFile);
  gDoorInfo.raw[door_field::Ansi] = c.ansi ? 1 : 0;
  // Play's own F1 opens the chat and the script's F1 closes it with nothing typed, so the two
  // screens must meet with no byte between them.
  ASSERT_EQ(Play(Key(kScanF1)), kFakeReturned);
  EXPECT_EQ(gFake.lineOutput, c.opening + c.closing);
  EXPECT_EQ(gFake.local, gFake.lineOutput);
}

// Longer than the 255 bytes a screen line can hold. On the end screen with ANSI the four bytes of
// the colour code count too, which leaves room for 251 of the letters.
const std::string kLongLine = Rep(300, 'L');

// An empty line goes out as one space, except on the end screen with ANSI, where the colour code
// stands alone. The last line of a file gets its line end even when the file has none, as \"Now\"
// shows. The start screen gets no colour code even with ANSI on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatScreenTest,
    ::testing::Values(
        ScreenCase{"missing files", std::nullopt, std::nullopt, false,
                   kOpening, kClosing},
        ScreenCase{"missing end screen with ANSI", std::nullopt, std::nullopt,
                   true, kOpening, " \r\n\x1b[0m\r\n"},
        ScreenCase{"empty files count as missing ones", "", "", true, kOpening,
                   " \r\n\x1b[0m\r\n"},
        ScreenCase{"escape codes pass unchanged",
                   "\x1b[2J\x1b[1;33mWelcome\r\n\r\nto chat\r\n",
                   "Bye\x1b[5m\r\n\r\n", true,
                   " \r\n\x1b[2J\x1b[1;33mWelcome\r\n \r\nto chat\r\n \r\n \r\n",
                   " \r\n\x1b[0mBye\x1b[5m\r\n\x1b[0m\r\n"},
        ScreenCase{"no colour without ANSI", "Hi\r\n", "Bye\r\n\r\nNow", false,
                   " \r\nHi\r\n \r\n \r\n", " \r\nBye\r\n \r\nNow\r\n"},
        ScreenCase{"long lines are cut at 255 with the colour in front",
                   kLongLine, kLongLine, true,
                   " \r\n" + Rep(255, 'L') + "\r\n \r\n \r\n",
                   " \r\n\x1b[0m" + Rep(251, 'L') + "\r\n"}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
      // The test framework accepts only letters, digits and underscores in a parameter's name.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// --- The marker file --------------------------------------------------------

TEST_F(ChatTest, MarkerFileIsThereOnlyWhileTheChatIsOpen) {
  struct {
    const char* suffix;
    const char* name;
  } cases[] = {{"12", "door12.txt"}, {"", "door.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a fresh state, so the settings made in SetUp have to be repeated
    // after the reset.
    FakeReset();
    gStatusBlanked = true;
    BeRemote();
    SetChatSuffix(MakeCounted(c.suffix));
    // A longer file already in place shows that the marker replaces the old content and is not
    // appended to it or written over its start.
    PutFile(c.name, "an old marker\r\nwith two lines\r\n");
    int checks = 0;
    ASSERT_EQ(Play(Sysop("x") + Key(kScanF1),
                   [&](size_t) {
                     ++checks;
                     EXPECT_TRUE(gChatOpen);
                     EXPECT_EQ(FileBytes(c.name), "Natter V0.1\r\n");
                   }),
              kFakeReturned);
    // Without this count the test could pass with the observer never called and the marker never
    // looked at.
    EXPECT_GT(checks, 0);
    EXPECT_FALSE(gChatOpen);
    // Only the directory made in SetUp is left: the marker is deleted at the end even though a
    // file of that name was there before the chat.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"bbs"}));
  }
}

TEST_F(ChatTest, AResetForgetsTheSuffixOfTheRunBefore) {
  // Set before the reset on purpose; the marker must then appear as door.txt and not as
  // door12.txt.
  SetChatSuffix(MakeCounted("12"));
  FakeReset();
  gStatusBlanked = true;
  BeRemote();
  int checks = 0;
  ASSERT_EQ(Play(Sysop("x") + Key(kScanF1),
                 [&](size_t) {
                   ++checks;
                   EXPECT_EQ(FileBytes("door.txt"), "Natter V0.1\r\n");
                 }),
            kFakeReturned);
  EXPECT_GT(checks, 0);
}

TEST_F(ChatTest, MarkerThatCannotBeMadeLeavesTheChatGoing) {
  MakeDir("door1.txt");  // in the way: neither created nor deleted
  ASSERT_EQ(Play(Caller("hi") + Key(kScanF1)), kFakeReturned);
  EXPECT_EQ(Conversation(), "hi");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"bbs", "door1.txt"}));
}

TEST_F(ChatTest, LostCarrierEndsTheDoorAndLeavesTheMarker) {
  int code = Play(Caller("hi"), [](size_t fed) {
    // At a count of 2 both bytes have been handed out and the door waits again, so \"hi\" is
    // already echoed when the carrier drops.
    if (fed == 2) gFake.carrier = false;
  });
  EXPECT_EQ(code, 1);
  // The closing screen is absent: the door leaves from inside the chat with exit code 1, and so
  // the marker is not deleted either.
  EXPECT_EQ(gFake.lineOutput,
            kOpening + "hi" + "Carrier lost, Returning to board....\r\n");
  EXPECT_EQ(FileBytes("door1.txt"), "Natter V0.1\r\n");
}

// --- The shared line --------------------------------------------------------

struct LineCase {
  const char* what;
  std::string typed;
  // Includes the bytes that erase, so a moved word appears twice here, with its erasure between.
  std::string shown;  // what both sides see
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class ChatLineTest : public ChatTest,
                     public ::testing::WithParamInterface<LineCase> {};

// Typed by the caller, by the sysop, and by both in turn, byte by byte.
TEST_P(ChatLineTest, BothSidesShareOneLine) {
  const LineCase& c = GetParam();
  const char* ways[] = {"caller", "sysop", "both in turn"};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(ways[way]);
    FakeReset();
    gStatusBlanked = true;
    BeRemote();
    Script script;
    for (size_t i = 0; i < c.typed.size(); ++i) {
      std::string one(1, c.typed[i]);
      // In the third way even positions come from the caller and odd ones from the sysop, so words
      // and wraps are made up of both sides' typing.
      bool fromCaller = way == 0 || (way == 2 && i % 2 == 0);
      script = script + (fromCaller ? Caller(one) : Sysop(one));
    }
    ASSERT_EQ(Play(script + Key(kScanF1)), kFakeReturned);
    EXPECT_EQ(Conversation(), c.shown);
  }
}

// A line is full at its 75th column. In the wrap case 70 letters, a space and \"word\" make 75, so
// the four letters are erased and sent again on the next line, where the \"s\" joins them. With no
// space on the line it just ends there. Split literals such as \"\\xff\" \"b\" keep a following
// hex digit from being read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatLineTest,
    ::testing::Values(
        LineCase{"carriage return ends the line", "hi there\rok",
                 "hi there\r\nok"},
        LineCase{"backspace erases, but not at column 0", "\bab\b\bc\r\bd",
                 "ab" + kErase + kErase + "c\r\nd"},
        LineCase{"DEL erases as backspace does", "\x7f" "ab\x7f\b\x7f" "c",
                 "ab" + kErase + kErase + "c"},
        LineCase{"FFh is no byte", "a\xff" "b", "ab"},
        LineCase{"control bytes are shown and take a column",
                 "\t\x1b\x01" + Rep(72, 'a'), "\t\x1b\x01" + Rep(72, 'a') + "\r\n"},
        LineCase{"LF after CR takes a column of the new line",
                 "\r\n" + Rep(69, 'a') + " bcde",
                 "\r\n\n" + Rep(69, 'a') + " bcde" + Erased(4) + "\r\nbcde"},
        LineCase{"wrap moves the partial word to the next line",
                 Rep(70, 'a') + " words",
                 Rep(70, 'a') + " word" + Erased(4) + "\r\nwords"},
        LineCase{"the new line's column is the moved word's length",
                 Rep(70, 'a') + " word " + Rep(70, 'b'),
                 Rep(70, 'a') + " word" + Erased(4) + "\r\nword " +
                     Rep(70, 'b') + Erased(70) + "\r\n" + Rep(70, 'b')},
        LineCase{"FFh takes no column", Rep(70, 'a') + "\xff\xff word",
                 Rep(70, 'a') + " word" + Erased(4) + "\r\nword"},
        LineCase{"a space as the 75th character starts a new line",
                 Rep(74, 'a') + " x", Rep(74, 'a') + " \r\nx"},
        LineCase{"a line without a space is kept whole",
                 Rep(75, 'a') + Rep(70, 'b') + " cccc",
                 Rep(75, 'a') + "\r\n" + Rep(70, 'b') + " cccc" + Erased(4) +
                     "\r\ncccc"},
        LineCase{"a space on the line before a CR does not count",
                 "x y\r" + Rep(75, 'a') + "b", "x y\r\n" + Rep(75, 'a') + "\r\nb"},
        LineCase{"a moved word is no space of the new line",
                 Rep(70, 'a') + " bcde" + Rep(71, 'f') + "g",
                 Rep(70, 'a') + " bcde" + Erased(4) + "\r\nbcde" +
                     Rep(71, 'f') + "\r\ng"},
        LineCase{"backspace shortens the partial word",
                 Rep(70, 'a') + " wx\byzq",
                 Rep(70, 'a') + " wx" + kErase + "yzq" + Erased(4) +
                     "\r\nwyzq"},
        LineCase{"backspace over a space joins the words",
                 Rep(60, 'a') + " bc \b" + Rep(12, 'd'),
                 Rep(60, 'a') + " bc " + kErase + Rep(12, 'd') + Erased(14) +
                     "\r\nbc" + Rep(12, 'd')}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(ChatTest, NulFromTheCallerIsShownLikeAnyByte) {
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // just \"a\".
  ASSERT_EQ(Play(Caller(std::string("a\0b", 3)) + Key(kScanF1)), kFakeReturned);
  EXPECT_EQ(Conversation(), std::string("a\0b", 3));
}

TEST_F(ChatTest, LocalCallWorksOnTheLocalScreenAlone) {
  // Clearing the record takes back the rate set by BeRemote, which makes this a local call.
  std::memset(&gDoorInfo, 0, sizeof gDoorInfo);
  gFake.lineInput = {'r'};  // never looked at
  ASSERT_EQ(Play(Sysop("hi\rthere") + Key(kScanF1)), kFakeReturned);
  EXPECT_EQ(gFake.lineOutput, "");
  EXPECT_EQ(gFake.lineInput.size(), 1u);
  // Conversation can't be used here, since it expects the caller's output to equal the local one.
  EXPECT_EQ(gFake.local, kOpening + "hi\r\nthere" + kClosing);
}

// --- The polls of the chat --------------------------------------------------

// Cuts each drawing of the status lines out of the local output, leaving
// "<status>" in its place.
std::string MarkStatusDrawings(std::string text) {
  const std::string from = "\x1b[1;0H";
  const std::string to = "]\x1b[0m\r\n";
  for (size_t at; (at = text.find(from)) != std::string::npos;) {
    size_t end = text.find(to, at);
    // A drawing without its end is left as it is. Going on would find the same start again without
    // end, because the search restarts from the front of the text each time.
    if (end == std::string::npos) break;
    text.replace(at, end + to.size() - at, "<status>");
  }
  return text;
}

TEST_F(ChatTest, ForcedPollsRedrawTheStatusLinesAndDropTheirBytes) {
  // SetUp keeps the status lines quiet; here they have to be drawn, so that each forced poll
  // leaves a trace in the local output.
  gStatusShown = true;
  // 'a' comes in the opening forced poll, 'z' in the closing one.
  gFake.keys = {ExtendedKey(kScanF1), CharKey('a'), CharKey('b'),
                ExtendedKey(kScanF1), CharKey('z')};
  ASSERT_EQ(FakeRun([] {
              PollInput(StatusRedraw::WhenDue);
            }),
            kFakeReturned);
  EXPECT_TRUE(gFake.keys.empty());
  // Neither 'a' nor 'z' reaches the conversation, though both are taken from the queue.
  EXPECT_EQ(gFake.lineOutput, kOpening + "b" + kClosing);
  EXPECT_EQ(MarkStatusDrawings(gFake.local),
            kOpening + "<status>b" + kClosing + "<status>");
}

TEST_F(ChatTest, F1InTheOpeningPollStillLeavesOnePoll) {
  // All keys are queued beforehand, so the opening forced poll finds the second F1 at once. The
  // chat still polls one time, which takes 'x', and then closes.
  gFake.keys = {ExtendedKey(kScanF1), ExtendedKey(kScanF1), CharKey('x'),
                CharKey('y')};
  ASSERT_EQ(FakeRun([] {
              PollInput(StatusRedraw::WhenDue);
            }),
            kFakeReturned);
  EXPECT_EQ(Conversation(), "x");
  EXPECT_EQ(gFake.keys.size(), 0u);  // 'y' went to the closing poll
  EXPECT_EQ(Entries(), (std::vector<std::string>{"bbs"}));
}

TEST_F(ChatTest, SysopKeysKeepWorkingInAChat) {
  SetTimeLeft(30);
  ASSERT_EQ(Play(Sysop("a") + Key(kScanUp) + Key(kScanUp) + Key(kScanDown) +
                 Key(kScanF10) + Key(kScanF5) + Key(kScanF6) + Sysop("b") +
                 Key(kScanF1)),
            kFakeReturned);
  // Two presses of Up and one of Down: 30 + 1 + 1 - 1 = 31.
  EXPECT_EQ(TimeLeft(), 31);
  EXPECT_TRUE(gStatusShown);
  ASSERT_EQ(gFake.programRuns.size(), 2u);
  // The shell started by F5 is run 0 and the user editor started by F6 is run 1. Only the shell
  // announces itself to the caller, as the output below shows.
  EXPECT_NE(gFake.programRuns[1].path.find("usered.exe"), std::string::npos);
  EXPECT_EQ(gFake.lineOutput,
            kOpening + "a \r\nWait Please....Sysop jumped to DOS.....\r\nb" +
                kClosing);
}

TEST_F(ChatTest, DoorGoesOnWithTheCursorWhereTheChatLeftIt) {
  ScreenSetCursor(gFake.screen, 10, 40);
  gFake.keys = {ExtendedKey(kScanF1)};
  uint8_t row = 0, col = 0;
  ASSERT_EQ(Play(Sysop("hi") + Key(kScanF1), {}, [&] {
              PollInput(StatusRedraw::WhenDue);
              GetCursorPos(row, col);
            }),
            kFakeReturned);
  // Four line ends in the opening and two in the closing; \"hi\" adds none, so row 10 becomes 16.
  EXPECT_EQ(row, 10 + 6);  // below the six lines of the screens
  EXPECT_EQ(col, 0);
  EXPECT_FALSE(gChatOpen);
}

TEST_F(ChatTest, LineInputGoesOnAfterTheChat) {
  // The field has taken \"Ni\" when F1 interrupts it. The chat's \"x\" must not get into the
  // field, and \"ce\" must continue it.
  gFake.keys = {CharKey('N'), CharKey('i'), ExtendedKey(kScanF1)};
  CountedString field;
  ASSERT_EQ(Play(Sysop("x") + Key(kScanF1) + Sysop("ce\r"), {},
                 [&] { ReadField(27, 0, field); }),
            kFakeReturned);
  EXPECT_EQ(View(field), "Nice");
  EXPECT_EQ(gFake.lineOutput, "Ni" + kOpening + "x" + kClosing + "ce\r\r\n");
}

// --- Escape codes from the caller -------------------------------------------

bool CursorOnScreen() {
  return gFake.screen.row >= 0 && gFake.screen.row < kScreenRows &&
         gFake.screen.col >= 0 && gFake.screen.col < kScreenCols;
}

std::string ScreenRow(int row) {
  std::string text;
  for (int c = 0; c < kScreenCols; ++c) text += static_cast<char>(gFake.screen.cells[row][c].ch);
  return text;
}

TEST_F(ChatTest, CallersEscapeCodesLeaveStatusLinesAndCursorWorking) {
  // Wrap off, cursor saved, too many numbers, hidden text, a position far
  // off the screen and a code cut off; shorter than a line, so no wrap.
  std::string hostile = "\x1b[=7l\x1b[s\x1b[";
  for (int i = 0; i < 18; ++i) hostile += "9;";
  hostile += "m\x1b[8m\x1b[99;99H\x1b[";
  // F10 follows the hostile bytes in the script, so it is handed out at a count equal to their
  // number, 61. The first wait after it has been served sees one more, 62.
  int statusWait = static_cast<int>(hostile.size()) + 1;
  ASSERT_EQ(Play(Caller(hostile) + Key(kScanF10) + Sysop("ok") + Key(kScanF1),
                 [&](size_t fed) {
                   EXPECT_TRUE(CursorOnScreen());
                   if (static_cast<int>(fed) != statusWait) return;
                   // The poll that served F10 drew both lines and put the
                   // cursor back where the caller's codes had left it.
                   EXPECT_EQ(ScreenRow(0).substr(0, 5), "Name:");
                   EXPECT_EQ(ScreenRow(1).substr(0, 4), "Sec:");
                   // The request for 99;99 has been held to the last cell of the screen, row 24
                   // and column 79 counted from zero.
                   EXPECT_EQ(gFake.screen.row, 24);
                   EXPECT_EQ(gFake.screen.col, 79);
                 }),
            kFakeReturned);
  EXPECT_TRUE(CursorOnScreen());
  // The caller's codes are echoed byte for byte; it is the local screen that has to cope with
  // them.
  EXPECT_EQ(gFake.lineOutput, kOpening + hostile + "ok" + kClosing);
}

TEST_F(ChatTest, ScreenStaysSoundWhateverTheCallerSends) {
  Script script;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    uint8_t byte = static_cast<uint8_t>(seed >> 16);
    // Escape codes often, to keep the screen's parser busy.
    if ((seed >> 8) % 5 == 0) byte = 27;
    // Comes second, so it wins when the number divides by both 5 and 7.
    if ((seed >> 8) % 7 == 0) byte = '[';
    script.push_back({true, byte});
    // F10 after every 500 bytes makes eight presses over the 4000, so the status lines are
    // switched at many different states of the parser.
    if (i % 500 == 499) script.push_back(Key(kScanF10)[0]);
  }
  script.push_back(Key(kScanF10)[0]);  // the ninth F10: status lines shown
  // Taken before the closing F1 is added, so a count equal to it marks the wait right after the
  // ninth F10 was served, with the chat still open.
  size_t lastKey = script.size();
  ASSERT_EQ(Play(script + Key(kScanF1),
                 [&](size_t fed) {
                   // A fatal check inside the lambda leaves just this call; the script plays on to
                   // its end.
                   ASSERT_TRUE(CursorOnScreen());
                   if (fed != lastKey) return;
                   EXPECT_EQ(ScreenRow(0).substr(0, 5), "Name:");
                   EXPECT_EQ(ScreenRow(1).substr(0, 4), "Sec:");
                 }),
            kFakeReturned);
  EXPECT_TRUE(gStatusShown);
  EXPECT_TRUE(CursorOnScreen());
}

}  // namespace
