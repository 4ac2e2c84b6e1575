// Draws the screen model on an xterm-like UTF-8 terminal.
//
// Cells are only ever written with an explicit cursor position inside the
// 80 x 25 area and never with a line end, so the terminal never scrolls:
// writing column 80 leaves an xterm-like terminal's cursor waiting at the
// edge, and the next cell written gets a cursor position of its own.
#include "platform/terminal/screen_render.h"

#include <cstring>
#include <string_view>

#include "platform/charset/counted_string.h"
#include "platform/charset/cp437.h"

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

void DrawCell(std::string& out, Pen& pen, int row, int col, int lastCol,
              const ScreenCell& cell) {
  if (pen.row != row || pen.col != col) MoveCursor(out, pen, row, col);
  if (pen.attr != cell.attr) SetColours(out, pen, cell.attr);
  AppendUtf8(out, Cp437ToUnicode(cell.ch));
  if (col < lastCol) {
    pen.col = col + 1;
  } else {
    pen.row = pen.col = -1;  // waiting at the edge: the next cell moves first
  }
}

// A few unchanged cells in the pen's colour between two changes are drawn
// again rather than jumped over: fewer bytes than a cursor position, and
// the words of a line stay together.
constexpr int kBridgeCells = 4;

void BridgeGap(const ScreenModel& now, const ScreenPicture& shown, std::string& out,
               Pen& pen, int row, int col) {
  if (pen.row != row || pen.col < 0 || pen.col >= col || col - pen.col > kBridgeCells) return;
  for (int c = pen.col; c < col; ++c)
    if (now.cells[row][c].attr != pen.attr) return;
  for (int c = pen.col; c < col; ++c) DrawCell(out, pen, row, c, shown.cols - 1, now.cells[row][c]);
}

// A row that is as it was is passed over whole: a key's echo changes one
// row, and every screen's drawing (the local one, each attached console's)
// compares all of them.
static_assert(sizeof(ScreenCell) == 2, "cells are compared row by row as bytes");

bool RowUnchanged(const ScreenModel& now, const ScreenPicture& shown, int r) {
  return std::memcmp(now.cells[r], shown.cells[r],
                     static_cast<size_t>(shown.cols) * sizeof(ScreenCell)) == 0;
}

// Draws the cells of `now` that differ from `shown` (all of them when
// `everything`), and records them in `shown`. True when any was drawn.
bool DrawChangedCells(const ScreenModel& now, ScreenPicture& shown,
                      bool everything, std::string& out, Pen& pen) {
  bool drew = false;
  for (int r = 0; r < shown.rows; ++r) {
    if (!everything && RowUnchanged(now, shown, r)) continue;
    for (int c = 0; c < shown.cols; ++c) {
      const ScreenCell& cell = now.cells[r][c];
      if (!everything && SameCell(cell, shown.cells[r][c])) continue;
      BridgeGap(now, shown, out, pen, r, c);
      DrawCell(out, pen, r, c, shown.cols - 1, cell);
      shown.cells[r][c] = cell;
      drew = true;
    }
  }
  return drew;
}

int ClampTo(int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); }

// The note on a terminal too small for the screen, in reverse video, as
// much of it as the row holds (the last column left free, so that the
// terminal never scrolls).
void DrawNote(std::string& out, Pen& pen, const ScreenPicture& shown) {
  MoveCursor(out, pen, shown.noteRow, 0);
  out += "\x1b[0;7m";
  std::string_view note = kTooSmallNote;
  size_t room = shown.cols > 1 ? static_cast<size_t>(shown.cols - 1) : 0;
  out += note.substr(0, room);
  out += "\x1b[0m";
  pen.row = pen.col = pen.attr = -1;
}

}  // namespace

void PictureInit(ScreenPicture& p, int termRows, int termCols) {
  for (auto& row : p.cells) {
    for (ScreenCell& cell : row) cell = {' ', kDefaultAttr};
  }
  p.row = p.col = 0;
  p.valid = false;
  if (termRows <= 0 || termCols <= 0 ||
      (termRows >= kScreenRows && termCols >= kScreenCols)) {
    p.rows = kScreenRows;
    p.cols = kScreenCols;
    p.noteRow = -1;
    return;
  }
  p.rows = termRows - 1 < kScreenRows ? termRows - 1 : kScreenRows;
  p.cols = termCols < kScreenCols ? termCols : kScreenCols;
  p.noteRow = termRows - 1;
}

void RenderScreenDiff(const ScreenModel& now, ScreenPicture& shown,
                      std::string& out) {
  Pen pen{-1, -1, -1};
  bool first = !shown.valid;
  if (first) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen.row = pen.col = 0;
    if (shown.noteRow >= 0) DrawNote(out, pen, shown);
  }
  bool drew = DrawChangedCells(now, shown, first, out, pen);
  int row = shown.rows > 0 ? ClampTo(now.row, shown.rows) : shown.noteRow;
  int col = ClampTo(now.col, shown.cols);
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
