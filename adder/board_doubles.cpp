#include "adder/board_doubles.h"

#include "adder/number_field.h"
#include "adder/row_fields.h"
#include "platform/files/raw_lines.h"

namespace {

bool Folds(unsigned char c) {
  return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
         (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Kept in static storage: it holds a large buffer.
RawLines doubleLines;

// Rows no longer than this are the door's; the rest are never compared.
constexpr size_t kRowHeld = 256;

}  // namespace

std::string FoldedName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  bool blank = false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (Folds(c)) {
      blank = true;
      continue;
    }
    if (blank && !folded.empty()) folded += ' ';
    blank = false;
    folded += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : ch;
  }
  std::string_view kept = folded;
  if (kept.starts_with("THE ")) kept.remove_prefix(4);
  if (kept.ends_with(" BBS")) kept.remove_suffix(4);
  return std::string(kept);
}

BoardKeys KeysOf(std::string_view name, std::string_view number) {
  BoardKeys keys;
  keys.name = FoldedName(name);
  // The number's padding off, as a stored row is read.
  size_t kept = number.find_last_not_of(' ');
  NumberField field = ReadNumberField(number.substr(0, kept == std::string_view::npos ? 0 : kept + 1));
  if (field.kind == NumberKind::Address) keys.address = AddressText(field.address);
  if (field.kind == NumberKind::Phone) keys.phone = field.digits;
  return keys;
}

bool SameBoard(const BoardKeys& a, const BoardKeys& b) {
  return (!a.name.empty() && a.name == b.name) ||
         (!a.address.empty() && a.address == b.address) ||
         (!a.phone.empty() && a.phone == b.phone);
}

int FindDouble(const CountedString& plainList, const Entry& entry, bool& found) {
  found = false;
  BoardKeys wanted = KeysOf(View(entry.name), View(entry.number));
  if (int err = RawOpen(doubleLines, View(plainList))) return err;
  std::string row;
  RawPiece piece;
  int err = 0;
  for (bool got = true; !found;) {
    if ((err = RawNextPiece(doubleLines, piece, got)) != 0 || !got) break;
    if (row.size() <= kRowHeld) row.append(piece.text.substr(0, kRowHeld + 1));
    if (!piece.endsLine) continue;
    Entry fields;
    if (row.size() <= kRowHeld && ParsePlainRow(row, fields))
      found = SameBoard(wanted, KeysOf(View(fields.name), View(fields.number)));
    row.clear();
  }
  RawClose(doubleLines);
  return err;
}
