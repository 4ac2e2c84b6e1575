#pragma once
// A list's rows read back: the fields of a plain row, and the text of an
// ANSI row without its colour codes.
#include <string>
#include <string_view>

#include "adder/screen_lines.h"

// The three fields of a plain row of the door's own form (79 characters,
// the bars and blanks where PlainRow puts them, every field byte one a
// caller can type), each with the spaces at its end taken off. False, and
// `fields` untouched, for any other line (a row edited by hand).
bool ParsePlainRow(std::string_view row, Entry& fields);

// The same three fields as views into `row`, nothing copied: for reading
// a long list a row at a time. False, and `fields` untouched, as above.
struct RowFields {
  std::string_view name, number, group;
};
bool PlainRowFields(std::string_view row, RowFields& fields);

// `row` with its colour codes (ESC [ digits and semicolons m) taken out.
std::string WithoutColourCodes(std::string_view row);
