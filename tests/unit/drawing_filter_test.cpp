// What a node's drawing may bring to the sysop's terminal: the renderer's
// text, cursor, erase and colour codes; nothing else, whatever pieces it
// comes in.
#include "platform/terminal/drawing_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/screen_render.h"

namespace {

// Feeds the string in one call to a new filter, so a sequence is seen complete from its ESC to its
// end.
std::string Whole(const std::string& in) {
  DrawingFilter f;
  std::string out;
  FilterDrawing(f, in, out);
  return out;
}

// One filter object lives through the loop, since what it remembers between calls is what joins
// the pieces of a sequence or a UTF-8 character. The one-byte view points at the loop's own copy
// and holds for that call alone.
std::string ByteAtATime(const std::string& in) {
  DrawingFilter f;
  std::string out;
  for (char c : in) FilterDrawing(f, std::string_view(&c, 1), out);
  return out;
}

// The texts are std::string and not char pointers so that a case can hold a NUL byte, given with
// an explicit length.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

TEST(DrawingFilter, PassesTheRenderersCodesAndDropsEverythingElse) {
  // Literals are split after a hex escape when the next character is itself a hex digit: "\x9b"
  // "31m" is the byte 9Bh and then 31m, where one literal would read 9b31 as a single number too
  // large for a char. In the 33-byte case 31 zeros, the semicolon and the 1 add up to 33.
  const Case cases[] = {
      {"text, CR LF BS", "abc\r\n\bx~", "abc\r\n\bx~"},
      {"cursor, erase, colours",
       "\x1b[0m\x1b[H\x1b[2J\x1b[12;40H\x1b[0;5;97;44m\x1b[K\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[1;1f",
       "\x1b[0m\x1b[H\x1b[2J\x1b[12;40H\x1b[0;5;97;44m\x1b[K\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[1;1f"},
      {"UTF-8 glyphs", "\xe2\x98\xba \xc3\x9f \xe2\x95\x94 \xf0\x9f\x98\x80",
       "\xe2\x98\xba \xc3\x9f \xe2\x95\x94 \xf0\x9f\x98\x80"},
      {"window title, BEL", "a\x1b]0;owned\x07z", "az"},
      {"window title, ST", "a\x1b]2;owned\x1b\\z", "az"},
      {"clipboard write", "a\x1b]52;c;cm0gLXJmIH4K\x07z", "az"},
      {"DCS", "a\x1bP1$r0m\x1b\\z", "az"},
      {"DCS ended by CAN", "a\x1bPq#0;2;0;0;0\x18z", "az"},
      {"APC, PM, SOS", "a\x1b_x\x1b\\b\x1b^y\x1b\\c\x1bXz\x1b\\d", "abcd"},
      {"string's ESC begins a sequence", "a\x1b]0;t\x1b[1mz", "a\x1b[1mz"},
      {"private modes", "a\x1b[?1049h\x1b[?25lz", "az"},
      {"reports asked", "a\x1b[6n\x1b[c\x1b[>c\x1b[21tz", "az"},
      {"scroll region, insert, other finals", "a\x1b[1;5r\x1b[4h\x1b[2Lz", "az"},
      {"intermediates", "a\x1b[0 q\x1b[!pz", "az"},
      {"sub-parameters", "a\x1b[38:2:1:2:3mz", "az"},
      {"overlong parameters", "a\x1b[" + std::string(40, '1') + "Hz", "az"},
      // The boundary: as many parameter bytes as kFilterParamsMax pass,
      // one more drops the sequence whole.
      {"32 parameter bytes", "a\x1b[" + std::string(30, '0') + ";1mz",
       "a\x1b[" + std::string(30, '0') + ";1mz"},
      {"33 parameter bytes", "a\x1b[" + std::string(31, '0') + ";1mz", "az"},
      {"ESC inside CSI starts anew", "a\x1b[12\x1b[3Cz", "a\x1b[3Cz"},
      {"CAN abandons a CSI", "a\x1b[12\x18Hz", "aHz"},
      {"C0 inside a CSI is dropped", "a\x1b[1\x07;2Hz", "a\x1b[1;2Hz"},
      {"reset, charset, keypad, save", "a\x1b" "c\x1b(0\x1b#8\x1b=\x1b" "7z", "az"},
      {"other C0 and DEL", std::string("a\x07\x09\x0b\x0c\x0e\x00\x7f\x05z", 10), "az"},
      {"raw C1 bytes", "a\x9b" "31m\x9d" "0;t\x07z", "a31m0;tz"},
      {"C1 as UTF-8", "a\xc2\x9b" "31m\xc2\x9dz", "a31mz"},
      {"no UTF-8", "a\xff\xc0\xaf\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80z", "az"},
      {"a character cut by ESC", "a\xe2\x98\x1b[1mz", "a\x1b[1mz"},
      {"a byte of 80h or more ends a CSI", "a\x1b[1\xc3\xa9Hz", "aHz"},
  };
  // Both ways must give the same output, which shows that the result doesn't depend on where the
  // input is cut.
  for (const Case& c : cases) {
    EXPECT_EQ(Whole(c.in), c.out) << c.what;
    EXPECT_EQ(ByteAtATime(c.in), c.out) << c.what << ", a byte at a time";
  }
}

// A screen of every CP437 byte in every colour, drawn on a full terminal
// and on small ones, passes unchanged.
TEST(DrawingFilter, TheDoorsDrawingPassesUnchanged) {
  ScreenModel model;
  ScreenInit(model);
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    // The character changes with each cell and the colour with every seventh, so characters and
    // colours meet in shifting pairs. The casts wrap: cell 256 has character 0 again, and cell
    // 1792 would have colour 0 again.
    model.cells[i / kScreenCols][i % kScreenCols] = {static_cast<uint8_t>(i & 0xFF),
                                                      static_cast<uint8_t>(i / 7)};
  }
  // A new picture for each size keeps one drawing from depending on the one before.
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{10, 20}}) {
    ScreenPicture picture;
    PictureInit(picture, rows, cols);
    std::string drawing;
    RenderScreenDiff(model, picture, drawing);
    EXPECT_EQ(Whole(drawing), drawing) << rows << "x" << cols;
  }
}

// Here a control gives a question mark instead of vanishing, CR and LF included. C1 as UTF-8 is
// two bytes but one character, so one mark; bytes that form no character give one each, so 9B FF
// E2 98 becomes four.
TEST(DrawingFilter, ListingTextsShowControlsAsQuestionMarks) {
  const Case cases[] = {
      {"plain", "NIGHT OWL", "NIGHT OWL"},
      {"UTF-8", "Caf\xc3\xa9 \xe2\x98\xba", "Caf\xc3\xa9 \xe2\x98\xba"},
      {"escape", "x\x1b]0;t\x07y", "x?]0;t?y"},
      {"C0 and DEL", std::string("a\0b\r\n\x7f", 6), "a?b???"},
      {"C1", "a\xc2\x9b" "1m", "a?1m"},
      {"no UTF-8", "a\x9b\xff\xe2\x98", "a????"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownSafely(c.in), c.out) << c.what;
}

}  // namespace
