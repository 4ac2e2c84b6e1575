#pragma once
// Rebuilds both logoff screens from their lists, with the new entry's rows
// appended to the lists, or with rows taken out of them: both lists and
// both screens change, or none does.
#include <cstdint>
#include <vector>

#include "adder/screen_lines.h"
#include "platform/charset/counted_string.h"
#include "platform/files/dos_files.h"
#include "platform/files/private_file.h"

struct ScreenPass {
  CountedString screenName;  // text directory + "logoff.asc" / "logoff.ans"
  CountedString listName;    // home directory + "dlroll.!sc" / "dlroll.!ns"
  const ScreenFrame* frame;
  CountedString row;         // the new entry's row (when withRow)
  uint16_t placeOffset;      // 0 for the plain pass, kAnsiPassOffset for ANSI
  bool withRow = true;       // false: a rebuild from the lists as they stand
};

// The rows to take out of both lists, numbered from 1 in list order,
// ascending, each once.
using RowNumbers = std::vector<uint64_t>;

// Where a rebuild failed: the DOS error number with its reason (0: it did
// not), the step's marker (Place, plus the pass's offset) and the file's
// DOS name.
struct RebuildFault {
  FileFailure error;
  uint16_t place = 0;
  CountedString file;
  // A removal refused before anything changed (error kRemovalRefused):
  // the lists' row counts differ, or a row taken out is past their end.
  // `rows` holds both lists' row counts then.
  uint64_t rows[2] = {0, 0};
};
constexpr int kRemovalRefused = -2;

// The old lists and screens a rebuild replaced, no longer named anywhere:
// open descriptors (-1 for none) that hold their space until closed.
struct OldCopies {
  int fds[4] = {-1, -1, -1, -1};
};

// The rebuild's state back to its start: a file a run left open is
// discarded, as a failed rebuild discards it, and nothing is recorded.
void ResetScreenPass();

// Runs under the lock of the lists, once they are in step
// (LockListsInStep). Both new screens are written whole first, each from
// its list (without the rows `removed`) and its row, and for a removal
// both lists anew without those rows, beside the old ones under no name,
// in the same pass over each list; a removal from lists whose row counts
// differ, or of a row past their end, is refused then, with nothing
// changed (kRemovalRefused). Then what is to change in the lists is
// recorded in the journal `journal` (list_journal.h): the rows to append,
// or the new lists, given hidden names beside the old ones.
// Then the lists change, both screens take their places, and the record
// is removed. A failure at any step gives that step's fault, with both
// lists as they were (the record removed once they are) and the old
// screens standing. A screen or list that has to be written over the old
// file (see TextCreateReplacing) is written last. With `kept`, the old
// files' space is not given back: their descriptors are handed over there
// for the caller to close (see TextTakeOldFile).
RebuildFault RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                                const CountedString& journal, const ListSharing& sharing,
                                const RowNumbers& removed = {},
                                OldCopies* kept = nullptr);
