// Draws the screen model on an xterm-like UTF-8 terminal.
//
// Cells are only ever written with an explicit cursor position inside the
// 80 x 25 area and never with a line end, so the terminal never scrolls:
// writing column 80 leaves an xterm-like terminal's cursor waiting at the
// edge, and the next cell written gets a cursor position of its own.
#include "platform/screen_render.h"

#include "platform/counted_string.h"
#include "platform/cp437.h"

namespace {

// What the terminal's cursor and colours are while this drawing goes out;
// -1 where it isn't known.
struct Pen {
  int row;
  int col;
  int attr;
};

// A character at a time: cheaper than an append call for one or two digits.
void AppendDecimal(std::string& out, int n) {
  char digits[kDecimalMax];
  size_t length = DecimalDigits(n, digits);
  for (size_t i = 0; i < length; ++i) out += digits[i];
}

void MoveCursor(std::string& out, Pen& pen, int row, int col) {
  out += "\x1b[";
  AppendDecimal(out, row + 1);
  out += ';';
  AppendDecimal(out, col + 1);
  out += 'H';
  pen.row = row;
  pen.col = col;
}

// Resets the terminal's attributes and sets the cell's: blink, foreground
// (90-97 for the bright half) and background.
void SetColours(std::string& out, Pen& pen, uint8_t attr) {
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  int fg = kPcAnsiColour[attr & 7];
  AppendDecimal(out, (attr & 0x08) ? 90 + fg : 30 + fg);
  out += ';';
  AppendDecimal(out, 40 + kPcAnsiColour[(attr >> 4) & 7]);
  out += 'm';
  pen.attr = attr;
}

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.ch == b.ch && a.attr == b.attr;
}

void DrawCell(std::string& out, Pen& pen, int row, int col,
              const ScreenCell& cell) {
  if (pen.row != row || pen.col != col) MoveCursor(out, pen, row, col);
  if (pen.attr != cell.attr) SetColours(out, pen, cell.attr);
  AppendUtf8(out, Cp437ToUnicode(cell.ch));
  if (col < kScreenCols - 1) {
    pen.col = col + 1;
  } else {
    pen.row = pen.col = -1;  // waiting at the edge: the next cell moves first
  }
}

// Draws the cells of `now` that differ from `shown` (all of them when
// `everything`), and records them in `shown`. True when any was drawn.
bool DrawChangedCells(const ScreenModel& now, ScreenPicture& shown,
                      bool everything, std::string& out, Pen& pen) {
  bool drew = false;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const ScreenCell& cell = now.cells[r][c];
      if (!everything && SameCell(cell, shown.cells[r][c])) continue;
      DrawCell(out, pen, r, c, cell);
      shown.cells[r][c] = cell;
      drew = true;
    }
  }
  return drew;
}

int ClampTo(int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); }

}  // namespace

void PictureInit(ScreenPicture& p) {
  for (auto& row : p.cells) {
    for (ScreenCell& cell : row) cell = {' ', kDefaultAttr};
  }
  p.row = p.col = 0;
  p.valid = false;
}

void RenderScreenDiff(const ScreenModel& now, ScreenPicture& shown,
                      std::string& out) {
  Pen pen{-1, -1, -1};
  bool first = !shown.valid;
  if (first) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen.row = pen.col = 0;
  }
  bool drew = DrawChangedCells(now, shown, first, out, pen);
  int row = ClampTo(now.row, kScreenRows);
  int col = ClampTo(now.col, kScreenCols);
  bool cursorMoved = row != shown.row || col != shown.col;
  if (first || drew || cursorMoved) {
    if (pen.row != row || pen.col != col) MoveCursor(out, pen, row, col);
  }
  // Back to the terminal's own colours, so that nothing else written to it
  // (the platform's diagnostics) comes out in the door's.
  if (pen.attr != -1) out += "\x1b[0m";
  shown.row = row;
  shown.col = col;
  shown.valid = true;
}
