/*
 * Turns a journal record into bytes and back. Encoding writes the magic, a kind byte, the two
 * entries of that kind and a checksum over all of it. Decoding tests magic and checksum first,
 * then takes the fields in the same order, so each Put function and its Take counterpart must
 * change together.
 */
#include "adder/list_journal.h"

namespace {

constexpr std::string_view kMagic = "DLROLLJ1";
constexpr size_t kMaxTail = 128;
constexpr size_t kMaxRow = 255;

// FNV-1a, 64 bits: enough to tell a record cut short or changed by
// accident; the journal's owner and mode keep others from forging one.
uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Low byte first, whatever the host's byte order: 300 is written as 0x2c, 0x01 and six zero bytes.
void PutNumber(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The length goes into a single byte, so callers must cut `text` to 255 bytes or fewer.
void PutText(std::string& out, std::string_view text) {
  out += static_cast<char>(text.size());
  out += text;
}

// Reads what the Put functions wrote, from the front of `in`.
bool TakeNumber(std::string_view& in, uint64_t& value) {
  if (in.size() < 8) return false;
  value = 0;
  for (int i = 0; i < 8; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(8);
  return true;
}

// The length is checked against both the limit and the bytes left before anything is copied; on
// false `in` has not moved.
bool TakeText(std::string_view& in, size_t maxSize, std::string& text) {
  if (in.empty()) return false;
  size_t size = static_cast<unsigned char>(in[0]);
  if (size > maxSize || in.size() < 1 + size) return false;
  text.assign(in.substr(1, size));
  in.remove_prefix(1 + size);
  return true;
}

// Paths may exceed 255 bytes, hence two length bytes, low one first. A longer path is cut to
// kJournalMaxPath.
void PutPath(std::string& out, std::string_view path) {
  path = path.substr(0, kJournalMaxPath);
  out += static_cast<char>(path.size() & 0xff);
  out += static_cast<char>(path.size() >> 8);
  out += path;
}

bool TakePath(std::string_view& in, std::string& path) {
  if (in.size() < 2) return false;
  size_t size = static_cast<unsigned char>(in[0]) |
                static_cast<size_t>(static_cast<unsigned char>(in[1])) << 8;
  if (size > kJournalMaxPath || in.size() < 2 + size) return false;
  path.assign(in.substr(2, size));
  in.remove_prefix(2 + size);
  return true;
}

// An empty newPath is accepted, an empty finalPath is not, and the new size must be strictly
// smaller.
bool TakeRewrite(std::string_view& in, ListRewrite& r) {
  return TakeNumber(in, r.oldSize) && TakeNumber(in, r.newSize) &&
         TakePath(in, r.newPath) && TakePath(in, r.finalPath) && !r.finalPath.empty() &&
         r.newSize < r.oldSize;
}

// The tail must reach exactly from rowAt to the old end: with rowAt 100 and a tail of 28 bytes,
// only oldSize 128 passes.
bool TakeAppend(std::string_view& in, ListAppend& a) {
  return TakeNumber(in, a.oldSize) && TakeNumber(in, a.rowAt) &&
         TakeText(in, kMaxTail, a.tail) && TakeText(in, kMaxRow, a.row) &&
         !a.row.empty() && a.rowAt + a.tail.size() == a.oldSize;
}

}  // namespace

std::string EncodeJournal(const JournalRecord& record) {
  std::string out(kMagic);
  out += static_cast<char>(record.kind);
  if (record.kind == JournalKind::Rewrite) {
    for (const ListRewrite& r : record.rewrites) {
      PutNumber(out, r.oldSize);
      PutNumber(out, r.newSize);
      PutPath(out, r.newPath);
      PutPath(out, r.finalPath);
    }
  } else {
    for (const ListAppend& a : record.lists) {
      PutNumber(out, a.oldSize);
      PutNumber(out, a.rowAt);
      PutText(out, a.tail.substr(0, kMaxTail));
      PutText(out, a.row.substr(0, kMaxRow));
    }
  }
  // The sum covers the magic and kind too. Two rewrites with the longest paths give 16441 bytes,
  // within kJournalMaxSize.
  PutNumber(out, Checksum(out));
  return out;
}

bool DecodeJournal(std::string_view bytes, JournalRecord& record) {
  record = JournalRecord{};
  // Magic, kind and checksum make 17 bytes, the least that lets the slices below stay in range.
  if (bytes.size() < kMagic.size() + 1 + 8 || !bytes.starts_with(kMagic)) return false;
  std::string_view body = bytes.substr(0, bytes.size() - 8);
  std::string_view sum = bytes.substr(bytes.size() - 8);
  uint64_t expected = 0;
  if (!TakeNumber(sum, expected) || expected != Checksum(body)) return false;
  body.remove_prefix(kMagic.size());
  char kind = body[0];
  body.remove_prefix(1);
  if (kind == static_cast<char>(JournalKind::Rewrite)) {
    record.kind = JournalKind::Rewrite;
    for (ListRewrite& r : record.rewrites)
      if (!TakeRewrite(body, r)) return false;
    // Bytes left over after both entries also make the record invalid.
    return body.empty();
  }
  if (kind != static_cast<char>(JournalKind::Append)) return false;
  for (ListAppend& a : record.lists)
    if (!TakeAppend(body, a)) return false;
  return body.empty();
}
