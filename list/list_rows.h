#pragma once
// The plain list read an entry at a time, for the tool's commands that
// look at every entry (dupes, verify, prune, export): nothing but the row
// at hand is held, however long the list.
#include <cstdint>
#include <string>

#include <string_view>

#include "adder/list_store.h"
#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"

// Views good until the next NextRow: into the reading's buffer, or into
// `held` for a line that came in pieces.
struct ListRow {
  uint64_t number = 0;    // from 1, in list order
  std::string_view line;  // the row's bytes (CP437), at most kRowHeld of them
  bool ofDoorForm = false;
  RowFields fields;       // ofDoorForm: the three fields, padding off
  std::string held;
};

// Lines longer than this are no row of the door's: held only this far.
constexpr size_t kRowHeld = 256;

// Opens the plain list of `home`; 0 or the DOS error. One list is read
// at a time.
FileFailure OpenRows(const CountedString& home);
// The next row; `got` false at the end. 0 or the DOS error.
FileFailure NextRow(ListRow& row, bool& got);
void CloseRows();

// The list's size in bytes, once opened (0 when it can't be told): a
// bound on the rows it can hold.
uint64_t RowsFileSize();
