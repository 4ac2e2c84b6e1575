#pragma once
// The local screen: an 80 x 25 PC text screen that interprets what is written
// to it as the PC's ANSI console driver does. It holds CP437 characters and
// PC attribute bytes, and never fails: any byte sequence, however hostile,
// leaves it sound (cursor on screen, parser state bounded).
#include <cstddef>
#include <cstdint>

#include "platform/terminal/escape_scanner.h"

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr uint8_t kDefaultAttr = 0x07;  // light grey on black
// PC colour numbers (blue 1, red 4) and ANSI's (red 1, blue 4) differ by
// red and blue changing places: one table turns either into the other.
constexpr uint8_t kPcAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ScreenCell {
  uint8_t ch;
  uint8_t attr;  // bits 0-3 foreground (bit 3 bright), 4-6 background, 7 blink
};

struct ScreenModel {
  ScreenCell cells[kScreenRows][kScreenCols];
  int row;  // cursor, 0-based, always on screen
  int col;
  bool wrap;  // line wrap at the right edge (on at start)
  int savedRow;
  int savedCol;
  // SGR state the attribute byte is made of.
  uint8_t fg;  // PC colour 0-7
  uint8_t bg;  // PC colour 0-7
  bool bold, blink, reverse, concealed;
  // The escape sequence under way: ESC, or a CSI and its numbers.
  EscapeScanner escape;
};

// Blank screen, light grey on black, cursor at the top left, wrap on.
void ScreenInit(ScreenModel& s);
// One byte through the console driver.
void ScreenPut(ScreenModel& s, uint8_t byte);
// The same for a run of bytes.
void ScreenPutBytes(ScreenModel& s, const uint8_t* bytes, size_t n);
// One byte through the direct screen writer: BEL, BS, LF and CR act as
// controls, every other byte (ESC included) shows as its CP437 character.
void ScreenPutDirect(ScreenModel& s, uint8_t byte);
// One character at the cursor, shown as its CP437 glyph even where the byte
// is a control code of the driver, and the cursor on as the driver moves it
// (wrapping, and scrolling on the last row, when wrap is on).
void ScreenPutGlyph(ScreenModel& s, uint8_t ch);
// Cursor to (row, col), 0-based, clamped to the screen.
void ScreenSetCursor(ScreenModel& s, int row, int col);
// The attribute that characters written now get.
uint8_t ScreenCurrentAttr(const ScreenModel& s);
