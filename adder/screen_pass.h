#pragma once
// Rebuilds both logoff screens from their lists and the new entry's rows,
// and appends the rows to the lists: both or neither.
#include <cstdint>

#include "adder/screen_lines.h"
#include "platform/counted_string.h"
#include "platform/private_file.h"

struct ScreenPass {
  CountedString screenName;  // text directory + "logoff.asc" / "logoff.ans"
  CountedString listName;    // home directory + "dlroll.!sc" / "dlroll.!ns"
  const ScreenFrame* frame;
  CountedString row;
  uint16_t placeOffset;      // 0 for the plain pass, kAnsiPassOffset for ANSI
};

// Runs under the lock of the lists, once they are in step
// (LockListsInStep). Both new screens are written whole first, each from
// its list and its row; then what is to be appended is recorded in the
// journal `journal` (list_journal.h); then the rows are appended to both
// lists; then both screens take their places, and the record is removed.
// A failure at any step ends in the error stop of that step, with both
// lists cut back to what they held (the record removed once they are) and
// the old screens as they were. A screen that has to be written over the
// old one (see TextCreateReplacing) is written last.
void RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                        const CountedString& journal, const ListSharing& sharing);
