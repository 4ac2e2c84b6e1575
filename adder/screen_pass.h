#pragma once
// Rebuilds one logoff screen from its list file and the new row, then
// appends the row to the list.
#include <cstdint>

#include "adder/screen_lines.h"
#include "platform/counted_string.h"

struct ScreenPass {
  CountedString screenName;  // text directory + "logoff.asc" / "logoff.ans"
  CountedString listName;    // home directory + "dlroll.!sc" / "dlroll.!ns"
  const ScreenFrame* frame;
  CountedString row;
  uint16_t placeOffset;      // 0 for the plain pass, kAnsiPassOffset for ANSI
};

void RunScreenPass(const ScreenPass& pass);
