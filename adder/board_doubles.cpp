/*
 * Finds a row of the plain list that names the same board as a given entry. Both sides become
 * BoardKeys through KeysOf, and SameBoard compares them key by key. FindDouble gathers the file's
 * pieces into rows and stops at the first match. It reads through one static reader, so two
 * searches can't run at once.
 */
#include "adder/list_store.h"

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

// " The Dragon's Den BBS!" becomes "THE DRAGON S DEN BBS", then "DRAGON S DEN". "The BBS" stays
// "BBS", since no blank is left before it once "THE " is gone.
void FoldNameInto(std::string_view name, std::string& folded) {
  folded.resize(name.size());  // room enough: folding never lengthens
  char* out = folded.data();
  size_t length = 0;
  bool blank = false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (Folds(c)) {
      blank = true;
      continue;
    }
    // A blank is written only when a kept character follows, so none lands at either end.
    if (blank && length > 0) out[length++] = ' ';
    blank = false;
    out[length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : ch;
  }
  folded.resize(length);
  if (folded.starts_with("THE ")) folded.erase(0, 4);
  if (folded.ends_with(" BBS")) folded.resize(folded.size() - 4);
}

std::string FoldedName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  FoldNameInto(name, folded);
  return folded;
}

void KeysInto(std::string_view name, std::string_view number, BoardKeys& keys) {
  FoldNameInto(name, keys.name);
  // The number's padding off, as a stored row is read.
  size_t kept = number.find_last_not_of(' ');
  NumberField field = ReadNumberField(number.substr(0, kept == std::string_view::npos ? 0 : kept + 1));
  // Cleared first, since at most one is filled below and the last row's key would otherwise link
  // this one.
  keys.address.clear();
  keys.phone.clear();
  if (field.kind == NumberKind::Address) AddressTextInto(field.address, keys.address);
  if (field.kind == NumberKind::Phone) keys.phone.assign(field.digits);
}

BoardKeys KeysOf(std::string_view name, std::string_view number) {
  BoardKeys keys;
  KeysInto(name, number, keys);
  return keys;
}

bool SameBoard(const BoardKeys& a, const BoardKeys& b) {
  // Without the empty tests, two entries lacking a telephone number would match.
  return (!a.name.empty() && a.name == b.name) ||
         (!a.address.empty() && a.address == b.address) ||
         (!a.phone.empty() && a.phone == b.phone);
}

FileFailure FindDouble(const CountedString& plainList, const Entry& entry, bool& found) {
  found = false;
  BoardKeys wanted = KeysOf(View(entry.name), View(entry.number));
  if (FileFailure err = RawOpen(doubleLines, View(plainList))) return err;
  std::string row;
  RawPiece piece;
  FileFailure err;
  for (bool got = true; !found;) {
    if ((err = RawNextPiece(doubleLines, piece, got)) != 0 || !got) break;
    // Up to 257 bytes are taken, so an overlong row passes kRowHeld and is skipped below instead
    // of being compared cut short.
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
