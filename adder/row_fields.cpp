#include "adder/list_store.h"

#include <cstdint>
#include <cstring>

namespace {

// Where each field starts in a plain row, after its "| ".
constexpr size_t kNameAt = 2;
// With widths 27, 22 and 23 the fields start at 2, 31 and 55, and the closing bar makes 79.
constexpr size_t kNumberAt = kNameAt + kNameWidth + 2;
constexpr size_t kGroupAt = kNumberAt + kNumberWidth + 2;
constexpr size_t kRowLength = kGroupAt + kGroupWidth + 1;

// True when every byte of `bytes` is one a caller can type: 0x20-0x7E and
// 0x80-0xFE. Eight bytes at a time: a word holds an untypeable byte when
// one of its bytes is below 0x20, is 0x7F or is 0xFF (exact tests on the
// whole word, by the borrows of a subtraction).
bool AllTypeable(std::string_view bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  // Each gives the word's high bits, none set when no byte is of its kind.
  auto zeroBytes = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  auto bytesBelow20 = [](uint64_t w) { return (w - 0x20 * kOnes) & ~w & kHighs; };
  size_t i = 0;
  uint64_t found = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    found |= bytesBelow20(w) | zeroBytes(w ^ (0x7F * kOnes)) | zeroBytes(~w);
  }
  bool bad = found != 0;
  for (; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    bad |= c < 0x20 || c == 0x7F || c == 0xFF;
  }
  return !bad;
}

// `bytes` without the spaces at its end.
std::string_view WithoutPadding(std::string_view bytes) {
  size_t n = bytes.size();
  while (n >= 8 && std::memcmp(bytes.data() + n - 8, "        ", 8) == 0) n -= 8;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return bytes.substr(0, n);
}

}  // namespace

bool PlainRowFields(std::string_view row, RowFields& fields) {
  // The bars and blanks are typeable bytes: one look over the whole row
  // sees every field's bytes.
  if (row.size() != kRowLength || row.back() != '|' || !AllTypeable(row)) return false;
  for (size_t at : {kNameAt, kNumberAt, kGroupAt})
    if (row[at - 2] != '|' || row[at - 1] != ' ') return false;
  fields.name = WithoutPadding(row.substr(kNameAt, kNameWidth));
  fields.number = WithoutPadding(row.substr(kNumberAt, kNumberWidth));
  fields.group = WithoutPadding(row.substr(kGroupAt, kGroupWidth));
  return true;
}

bool ParsePlainRow(std::string_view row, Entry& fields) {
  RowFields views;
  if (!PlainRowFields(row, views)) return false;
  fields.name = MakeCounted(views.name);
  fields.number = MakeCounted(views.number);
  fields.group = MakeCounted(views.group);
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
