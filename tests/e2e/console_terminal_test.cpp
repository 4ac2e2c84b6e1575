// The local screen drawn on a terminal: the PC screen as Unicode, the
// direct screen writer's escape bytes shown as characters.
#include <gtest/gtest.h>

#include "e2e/sample_home.h"

namespace {

TEST(ConsoleTerminal, ScreenIsDrawnInUnicodeAndEscapesOfTheDirectWriterShow) {
  SampleHome s(2400);
  s.launch.args = {"9"};  // no such door information: a local call
  s.launch.consoleTerminal = true;
  DoorProcess d = StartDoor(s.launch);
  // CP437 E1h in the title is drawn as U+00DF; the missing file's message
  // shows its ESC bytes as the arrow glyph.
  ASSERT_TRUE(WaitForScreen(d, "1.0\xc3\x9f"));
  ASSERT_TRUE(WaitForScreen(d, "\xe2\x86\x90[5m"));
  EXPECT_NE(d.screen.find("PCEDOOR.DA9 Not found!"), std::string::npos);
  EXPECT_EQ(d.screen.find("\xe1"), std::string::npos);  // no raw CP437 byte
  SendFromKeyboard(d, "Owl\r1\r2\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_NE(s.File("dlroll.!sc").find("| Owl "), std::string::npos);
}

TEST(ConsoleTerminal, SysopKeysArriveAsTerminalSequences) {
  SampleHome s(0);
  s.launch.consoleTerminal = true;
  DoorProcess d = StartDoor(s.launch);
  ASSERT_TRUE(WaitForScreen(d, "CHARS) :"));
  // F10 shows the status lines; a UTF-8 character becomes its CP437 byte.
  SendFromKeyboard(d, "\x1b[21~");
  ASSERT_TRUE(WaitForScreen(d, "Name:"));
  SendFromKeyboard(d, "Caf\xc3\xa9\r1\r2\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_NE(s.File("dlroll.!sc").find("| Caf\x82 "), std::string::npos);
}

}  // namespace
