#pragma once
// When two entries of the list look like one board: the same name once
// folded, the same address, or the same telephone digits. The door's
// DIALROLL_DUPLICATES=refuse and dialroll-list dupes go by the same rules.
#include <string>
#include <string_view>

#include "adder/screen_lines.h"
#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"

// A name as it is compared: ASCII letters in capitals, every run of blanks
// and ASCII punctuation one blank, none at either end, then a leading
// "THE " and a trailing " BBS" left out. Other bytes stay as they are.
std::string FoldedName(std::string_view name);
void FoldNameInto(std::string_view name, std::string& folded);

// What an entry is compared by; an empty key links nothing.
struct BoardKeys {
  std::string name;     // FoldedName
  std::string address;  // AddressText, when the number field is an address
  std::string phone;    // the digits, when it is a telephone number
};
BoardKeys KeysOf(std::string_view name, std::string_view number);
// The same into `keys`, whose strings keep their room from one call to the
// next: no allocation a row when a long list is read.
void KeysInto(std::string_view name, std::string_view number, BoardKeys& keys);

// True when any key of `a` is the same as `b`'s.
bool SameBoard(const BoardKeys& a, const BoardKeys& b);

// Looks through the plain list `plainList` (a DOS name) for a row of the
// door's form that looks like the same board as `entry` (fields without
// their padding). Gives 0 and `found`, or the DOS error of the reading.
FileFailure FindDouble(const CountedString& plainList, const Entry& entry, bool& found);
