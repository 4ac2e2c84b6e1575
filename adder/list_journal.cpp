#include "adder/list_journal.h"

#include "platform/files/hidden_names.h"

namespace {

// The form: the magic, the record's whole length (8 bytes), the kind, the
// body, and the checksum of all before it (8 bytes). Numbers are little
// endian.
constexpr std::string_view kMagic = "DLROLLJ2";
constexpr size_t kHeadSize = 8 + 8;
constexpr size_t kMaxTail = 128;
constexpr size_t kMaxRow = 255;

// FNV-1a, 64 bits: enough to tell a record cut short or changed by
// accident. It is no defence against a forged one: the journal's owner
// and mode keep others from writing one, and the recovery changes nothing
// but from the states an interrupted writer leaves.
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

bool TakeRewrite(std::string_view& in, ListRewrite& r) {
  return TakeNumber(in, r.oldSize) && TakeNumber(in, r.newSize) &&
         TakeText(in, kJournalMaxHidden, r.hidden) && r.newSize < r.oldSize &&
         (r.hidden.empty() || IsHiddenSuffix(r.hidden));
}

bool TakeAppend(std::string_view& in, ListAppend& a) {
  return TakeNumber(in, a.oldSize) && TakeNumber(in, a.rowAt) &&
         TakeText(in, kMaxTail, a.tail) && TakeText(in, kMaxRow, a.row) &&
         !a.row.empty() && a.rowAt <= a.oldSize && a.oldSize - a.rowAt == a.tail.size();
}

bool TakeBody(std::string_view body, JournalRecord& record) {
  char kind = body[0];
  body.remove_prefix(1);
  if (kind == static_cast<char>(JournalKind::Rewrite)) {
    record.kind = JournalKind::Rewrite;
    for (ListRewrite& r : record.rewrites)
      if (!TakeRewrite(body, r)) return false;
    return body.empty();
  }
  if (kind != static_cast<char>(JournalKind::Append)) return false;
  for (ListAppend& a : record.lists)
    if (!TakeAppend(body, a)) return false;
  return body.empty();
}

}  // namespace

std::string EncodeJournal(const JournalRecord& record) {
  std::string body(1, static_cast<char>(record.kind));
  if (record.kind == JournalKind::Rewrite) {
    for (const ListRewrite& r : record.rewrites) {
      PutNumber(body, r.oldSize);
      PutNumber(body, r.newSize);
      PutText(body, std::string_view(r.hidden).substr(0, kJournalMaxHidden));
    }
  } else {
    for (const ListAppend& a : record.lists) {
      PutNumber(body, a.oldSize);
      PutNumber(body, a.rowAt);
      PutText(body, std::string_view(a.tail).substr(0, kMaxTail));
      PutText(body, std::string_view(a.row).substr(0, kMaxRow));
    }
  }
  std::string out(kMagic);
  PutNumber(out, kHeadSize + body.size() + 8);
  out += body;
  PutNumber(out, Checksum(out));
  return out;
}

JournalRead DecodeJournal(std::string_view bytes, JournalRecord& record) {
  record = JournalRecord{};
  // A kill while the record was being written leaves a piece of its front.
  if (bytes.size() < kMagic.size()) {
    return kMagic.starts_with(bytes) ? JournalRead::Torn : JournalRead::Foreign;
  }
  if (!bytes.starts_with(kMagic)) return JournalRead::Foreign;
  std::string_view head = bytes.substr(kMagic.size());
  uint64_t length = 0;
  if (!TakeNumber(head, length)) return JournalRead::Torn;
  if (length > kJournalMaxSize || length < kHeadSize + 1 + 8) return JournalRead::Foreign;
  if (bytes.size() < length) return JournalRead::Torn;
  if (bytes.size() > length) return JournalRead::Foreign;
  std::string_view sum = bytes.substr(bytes.size() - 8);
  uint64_t expected = 0;
  if (!TakeNumber(sum, expected) || expected != Checksum(bytes.substr(0, bytes.size() - 8)))
    return JournalRead::Torn;
  std::string_view body = bytes.substr(kHeadSize, bytes.size() - kHeadSize - 8);
  if (!TakeBody(body, record)) {
    record = JournalRecord{};
    return JournalRead::Foreign;
  }
  return JournalRead::Whole;
}
