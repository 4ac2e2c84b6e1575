/*
 * Turns list rows back into data: a plain row into its fields, an ANSI row into bare text.
 * ParsePlainRow settles the length first, because TakeField indexes the row without a bounds
 * check. TakeField then tests the bar and blank before a field as well as its bytes.
 */
#include "adder/row_fields.h"

namespace {

// The bytes a caller can type into a field.
bool Typeable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// Where each field starts in a plain row, after its "| ".
constexpr size_t kNameAt = 2;
// With widths 27, 22 and 23 the fields start at 2, 31 and 55, and the closing bar makes 79.
constexpr size_t kNumberAt = kNameAt + kNameWidth + 2;
constexpr size_t kGroupAt = kNumberAt + kNumberWidth + 2;
constexpr size_t kRowLength = kGroupAt + kGroupWidth + 1;

bool TakeField(std::string_view row, size_t at, size_t width, CountedString& field) {
  if (row[at - 2] != '|' || row[at - 1] != ' ') return false;
  std::string_view bytes = row.substr(at, width);
  for (char c : bytes)
    if (!Typeable(static_cast<unsigned char>(c))) return false;
  // A field of spaces alone has no such position and becomes empty; spaces before or inside the
  // text stay.
  size_t kept = bytes.find_last_not_of(' ');
  field = MakeCounted(kept == std::string_view::npos ? "" : bytes.substr(0, kept + 1));
  return true;
}

}  // namespace

bool ParsePlainRow(std::string_view row, Entry& fields) {
  if (row.size() != kRowLength || row.back() != '|') return false;
  Entry parsed;
  if (!TakeField(row, kNameAt, kNameWidth, parsed.name) ||
      !TakeField(row, kNumberAt, kNumberWidth, parsed.number) ||
      !TakeField(row, kGroupAt, kGroupWidth, parsed.group))
    return false;
  fields = parsed;
  return true;
}

std::string WithoutColourCodes(std::string_view row) {
  std::string text;
  text.reserve(row.size());
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      size_t j = i + 2;
      while (j < row.size() && ((row[j] >= '0' && row[j] <= '9') || row[j] == ';')) ++j;
      // Without the closing m, as in ESC [ 2 J, the ESC is kept as text and the scan goes on at
      // the bracket.
      if (j < row.size() && row[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    text += row[i++];
  }
  return text;
}
