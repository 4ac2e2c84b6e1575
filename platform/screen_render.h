#pragma once
// Draws the screen model on the sysop's terminal: CP437 shown as Unicode in
// UTF-8, colours as SGR codes, in an 80 x 25 area at the terminal's top left.
// Only what changed since the last drawing is sent.
#include <string>

#include "platform/screen_model.h"

// What the terminal shows now, as far as the door has drawn it.
struct ScreenPicture {
  ScreenCell cells[kScreenRows][kScreenCols];
  int row;
  int col;
  bool valid;  // false before the first drawing: everything is drawn then
};

void PictureInit(ScreenPicture& p);  // valid = false
// Appends to `out` the terminal bytes that turn `shown` into what `now`
// holds (cells, then the cursor at the model's cursor), and records the
// result in `shown`. Appends nothing when nothing changed.
void RenderScreenDiff(const ScreenModel& now, ScreenPicture& shown,
                      std::string& out);
