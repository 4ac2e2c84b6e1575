#pragma once
// The journal of an append, `dlroll.jnl` in the home: what a door is about
// to append to both lists, written whole and synced under the lock before
// either list changes, and removed once both screens stand. A door killed
// in between leaves it behind; the next writer under the lock finishes or
// takes back that append (list_recovery.h). A record carries its length
// and a checksum, so that one cut short by a kill is known as torn.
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
// list changes, and takes the old one's place by a rename (which leaves
// the old list under the hidden name until it is removed).
struct ListRewrite {
  uint64_t oldSize = 0;   // the list's size before
  uint64_t newSize = 0;   // and after: always smaller, rows having gone
  std::string newPath;    // the hidden name (host path); empty when the new
                          // list can only be written over the old one
  std::string finalPath;  // the list's own file (a symbolic link's target)
};

// What a record is about. A writer that changes the lists in another way
// gives its record a kind of its own, and the recovery a case.
enum class JournalKind : uint8_t { Append = 'A', Rewrite = 'R' };

struct JournalRecord {
  JournalKind kind = JournalKind::Append;
  ListAppend lists[2];     // Append: the plain list, the ANSI list
  ListRewrite rewrites[2]; // Rewrite: the same
};

// No record is longer: a larger file is torn (or no journal at all).
constexpr size_t kJournalMaxSize = 20 * 1024;
// The longest path a rewrite's record holds.
constexpr size_t kJournalMaxPath = 4096;

std::string EncodeJournal(const JournalRecord& record);
// False for a torn record (cut short, changed, of a kind this door does not
// know): it is dropped.
bool DecodeJournal(std::string_view bytes, JournalRecord& record);
