// The journal of an append or of a removal's rewrite (adder/list_journal.h),
// as a writer reads the record a killed writer may have left.
//
// The input is the journal's bytes. Checked:
// - a record that decodes encodes back to exactly the input (the writer's
//   own form is the only one taken), holds what the recovery relies on
//   (each row's place plus its tail is the old size, no empty row, no tail
//   longer than the 128 bytes of an end mark's window; for a rewrite, a
//   hidden name's ending that is no path and a new size smaller than the
//   old), and every shorter piece of it reads as torn (a record cut short
//   by a kill is dropped, never set aside);
// - a record built from the input's bytes decodes to itself.
#include <string>

#include "adder/list_journal.h"
#include "platform/files/hidden_names.h"
#include "fuzz_support.h"

namespace {

bool Same(const JournalRecord& a, const JournalRecord& b) {
  if (a.kind != b.kind) return false;
  for (int i = 0; i < 2; ++i) {
    const ListAppend &x = a.lists[i], &y = b.lists[i];
    if (x.oldSize != y.oldSize || x.rowAt != y.rowAt || x.tail != y.tail || x.row != y.row)
      return false;
    const ListRewrite &p = a.rewrites[i], &q = b.rewrites[i];
    if (p.oldSize != q.oldSize || p.newSize != q.newSize || p.hidden != q.hidden)
      return false;
  }
  return true;
}

void CheckDecoded(const std::string& bytes) {
  JournalRecord r;
  if (DecodeJournal(bytes, r) != JournalRead::Whole) return;
  FUZZ_CHECK(EncodeJournal(r) == bytes, "a record not in the writer's form was taken");
  if (r.kind == JournalKind::Rewrite) {
    for (const ListRewrite& w : r.rewrites)
      FUZZ_CHECK(w.newSize < w.oldSize && w.hidden.size() <= kJournalMaxHidden &&
                     w.hidden.find('/') == std::string::npos &&
                     (w.hidden.empty() || (w.hidden[0] != '.' && IsHiddenSuffix(w.hidden))),
                 "a rewrite the recovery can't use was taken");
  } else {
    for (const ListAppend& a : r.lists) {
      FUZZ_CHECK(a.rowAt + a.tail.size() == a.oldSize && !a.row.empty() && a.tail.size() <= 128,
                 "a record the recovery can't use was taken");
    }
  }
  JournalRecord part;
  for (size_t n = 0; n < bytes.size(); ++n)
    FUZZ_CHECK(DecodeJournal(bytes.substr(0, n), part) == JournalRead::Torn,
               "a record cut to %zu bytes was not torn", n);
}

// A record from the input: sizes from its first bytes, texts from the rest.
JournalRecord Built(const uint8_t* data, size_t size) {
  JournalRecord r;
  size_t at = 0;
  auto next = [&](size_t n) {
    std::string piece;
    for (size_t i = 0; i < n && at < size; ++i) piece += static_cast<char>(data[at++]);
    return piece;
  };
  if (size > 0 && data[0] % 2 == 1) {  // a rewrite
    r.kind = JournalKind::Rewrite;
    for (ListRewrite& w : r.rewrites) {
      std::string sizes = next(3);
      w.newSize = sizes.size() > 0 ? static_cast<uint8_t>(sizes[0]) * 7919ull : 0;
      w.oldSize = w.newSize + 1 + (sizes.size() > 1 ? static_cast<uint8_t>(sizes[1]) : 0);
      // A hidden name's ending of the writer's form, or none.
      std::string host;
      for (char c : next(sizes.size() > 2 ? static_cast<uint8_t>(sizes[2]) % 16 : 0))
        host += "abcdefghij-_.0123"[static_cast<uint8_t>(c) % 17];
      if (!host.empty() && host[0] != '.')
        w.hidden = host + "." + std::to_string(w.newSize + 1) + "." + std::to_string(w.oldSize);
    }
    return r;
  }
  for (ListAppend& a : r.lists) {
    std::string sizes = next(3);
    a.tail = next(sizes.size() > 0 ? static_cast<uint8_t>(sizes[0]) % 129 : 0);
    a.row = next(sizes.size() > 1 ? static_cast<uint8_t>(sizes[1]) % 255 + 1 : 1);
    if (a.row.empty()) a.row = "|";
    a.rowAt = sizes.size() > 2 ? static_cast<uint8_t>(sizes[2]) * 1000003ull : 0;
    a.oldSize = a.rowAt + a.tail.size();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckDecoded(bytes);
  JournalRecord r = Built(data, size), back;
  FUZZ_CHECK(DecodeJournal(EncodeJournal(r), back) == JournalRead::Whole && Same(r, back),
             "a record written does not read back as itself");
  return 0;
}
