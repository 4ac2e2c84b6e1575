// The list parser: a plain row read back into its three fields.
//
// The input is a line as it may stand in a list. Checked against the row
// builder and a second reading of the row's form:
// - a line parses exactly when it has the door's form (79 bytes, the four
//   bars and the blanks after the first three where PlainRow puts them,
//   every other byte one a caller can type), and then the fields, padded
//   again, build the same line;
// - fields taken from the input (split at NUL bytes, cut to their widths)
//   build a row that parses back to them, each without the spaces at its
//   end; their ANSI row without its colour codes is that plain row.
#include <cstdint>
#include <string>
#include <vector>

#include "adder/list_store.h"
#include "fuzz_support.h"

namespace {

bool Typeable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// The door's form, read a second way: the separators by their columns
// (counted from 1: bars at 1, 30, 54 and 79, a blank after each of the
// first three), typeable bytes everywhere else.
bool RefHasRowForm(const std::string& line) {
  if (line.size() != 79) return false;
  for (size_t column = 1; column <= 79; ++column) {
    unsigned char c = static_cast<unsigned char>(line[column - 1]);
    bool bar = column == 1 || column == 30 || column == 54 || column == 79;
    bool blank = column == 2 || column == 31 || column == 55;
    if (bar ? c != '|' : blank ? c != ' ' : !Typeable(c)) return false;
  }
  return true;
}

std::string Trimmed(std::string field) {
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

Entry Padded(const Entry& e) {
  return {PadRight(e.name, kNameWidth), PadRight(e.number, kNumberWidth),
          PadRight(e.group, kGroupWidth)};
}

bool SameFields(const Entry& parsed, const std::string (&typed)[3]) {
  return View(parsed.name) == Trimmed(typed[0]) && View(parsed.number) == Trimmed(typed[1]) &&
         View(parsed.group) == Trimmed(typed[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);

  Entry fields;
  bool parsed = ParsePlainRow(line, fields);
  FUZZ_CHECK(parsed == RefHasRowForm(line), "parsed %d, the reference says %d: %s", parsed,
             !parsed, Printable(line).c_str());
  if (parsed) {
    FUZZ_CHECK(View(PlainRow(Padded(fields))) == line, "the fields build another row: %s",
               Printable(line).c_str());
  }

  // Fields as a caller could type them, from the input.
  std::string typed[3];
  const size_t widths[3] = {kNameWidth, kNumberWidth, kGroupWidth};
  size_t field = 0;
  for (char c : line) {
    if (c == '\0') {
      if (++field == 3) break;
    } else if (Typeable(static_cast<unsigned char>(c)) && typed[field].size() < widths[field]) {
      typed[field] += c;
    }
  }
  Entry entry{MakeCounted(typed[0]), MakeCounted(typed[1]), MakeCounted(typed[2])};
  CountedString row = PlainRow(Padded(entry));
  Entry back;
  FUZZ_CHECK(ParsePlainRow(View(row), back), "a built row does not parse: %s",
             Printable(std::string(View(row))).c_str());
  FUZZ_CHECK(SameFields(back, typed), "the row's fields came back otherwise: %s",
             Printable(std::string(View(row))).c_str());
  FUZZ_CHECK(WithoutColourCodes(View(AnsiRow(Padded(entry)))) == View(row),
             "the ANSI row's text is not the plain row: %s",
             Printable(std::string(View(row))).c_str());
  return 0;
}
