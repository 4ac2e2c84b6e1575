#pragma once
// Inside the list store (list_store.h): the journal of a change of both
// lists, `dlroll.jnl` in the home: what a door or dialroll-list is about to
// do to both lists, written whole and synced (fdatasync) under the lock
// before either list changes, and removed once both screens stand. A writer
// killed in between leaves it behind; the next writer under the lock
// finishes or takes back that change (list_recovery.h). A record holds no
// path: only sizes, offsets, the row, the tail and the ending of a hidden
// name; the recovery finds the files itself. It carries its length and a
// checksum, so that one cut short by a kill, or changed by accident, is
// known as torn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What one list held where its row goes, and the row.
struct ListAppend {
  uint64_t oldSize = 0;  // the list's size before the append
  uint64_t rowAt = 0;    // where the row goes: the first Ctrl-Z of the last
                         // 128 bytes, else the end
  std::string tail;      // the bytes from rowAt to oldSize (at most 128)
  std::string row;       // the row, without its line end
};

// A list written anew without some rows (dialroll-list remove): the new
// list stands whole under a hidden name beside the old one before either
// list changes, and takes the old one's place by
// renameat2(RENAME_EXCHANGE), which leaves the old list under the hidden
// name until it is removed (renameat where the file system can't exchange).
struct ListRewrite {
  uint64_t oldSize = 0;  // the list's size before
  uint64_t newSize = 0;  // and after: always smaller, rows having gone
  // The hidden name's ending, "HOST.PID.N" of ".NAME.HOST.PID.N" beside the
  // list NAME (hidden_names.h); empty when the new list can only be
  // written over the old one.
  std::string hidden;
};

// What a record is about. A writer that changes the lists in another way
// gives its record a kind of its own, and the recovery a case.
enum class JournalKind : uint8_t { Append = 'A', Rewrite = 'R' };

struct JournalRecord {
  JournalKind kind = JournalKind::Append;
  ListAppend lists[2];     // Append: the plain list, the ANSI list
  ListRewrite rewrites[2]; // Rewrite: the same
};

// No record is longer.
constexpr size_t kJournalMaxSize = 20 * 1024;
// The longest hidden name's ending a rewrite's record holds.
constexpr size_t kJournalMaxHidden = 200;

std::string EncodeJournal(const JournalRecord& record);

enum class JournalRead {
  Whole,    // a record of this door's form: `record` holds it
  Torn,     // cut short by a kill, or its checksum does not match: dropped
  Foreign,  // whole, but of no form this door knows: set aside
};
JournalRead DecodeJournal(std::string_view bytes, JournalRecord& record);
