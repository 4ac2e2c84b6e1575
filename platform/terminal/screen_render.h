#pragma once
// Draws the screen model on the sysop's terminal: CP437 shown as Unicode in
// UTF-8, colours as SGR codes, in an 80 x 25 area at the terminal's top left.
// Only what changed since the last drawing is sent. Each terminal it draws
// on (the local one, every attached console) has a picture of its own.
//
// A terminal smaller than 80 x 25 gets what fits, and its last row says
// that the door needs 80 x 25.
#include <string>

#include "platform/terminal/screen_model.h"

// What the terminal shows now, as far as the door has drawn it.
struct ScreenPicture {
  ScreenCell cells[kScreenRows][kScreenCols];
  int row;
  int col;
  bool valid;  // false before the first drawing: everything is drawn then
  // The part of the screen the terminal shows: all of it, or on a smaller
  // terminal what fits above its last row, which holds kTooSmallNote.
  int rows;
  int cols;
  int noteRow;  // the terminal's last row when it is too small, else -1
};

constexpr const char* kTooSmallNote = "dialroll needs an 80x25 terminal";

// valid = false. `termRows` and `termCols` give the terminal's size (0 or
// less: unknown, taken as large enough).
void PictureInit(ScreenPicture& p, int termRows = kScreenRows, int termCols = kScreenCols);
// Appends to `out` the terminal bytes that turn `shown` into what `now`
// holds (cells, then the cursor at the model's cursor), and records the
// result in `shown`. Appends nothing when nothing changed.
void RenderScreenDiff(const ScreenModel& now, ScreenPicture& shown,
                      std::string& out);
