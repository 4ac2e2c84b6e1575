#include "list/list_dupes.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "adder/list_store.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "platform/dos/dos_errors.h"
#include "platform/host/zeroed_table.h"

namespace {

// The first pass keeps no key, only a 32-bit tag of its hash with the
// first row that had it, in a flat open-addressing table: a million rows
// fit in a few tens of megabytes. Rows whose keys share a tag are looked
// at again, keys and all, so a collision joins nothing.
uint64_t HashOf(char kind, std::string_view key) {
  // Eight bytes at a time, each folded in by a 64x64->128-bit multiply.
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t h = (static_cast<uint64_t>(static_cast<uint8_t>(kind)) << 56) ^ key.size();
  auto fold = [&h](uint64_t word) {
    __uint128_t m = static_cast<__uint128_t>(h ^ word ^ kMul) * 0xd6e8feb86659fd93ull;
    h = static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
  };
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    fold(word);
  }
  uint64_t last = 0;
  std::memcpy(&last, key.data() + i, key.size() - i);
  fold(last);
  return h;
}

// A slot: the tag (the hash's top 32 bits) above the row from 1; 0 empty.
// A tag's top `bits` bits are its first slot, so the table can double.
struct TagTable {
  ZeroedTable slots;
  int bits = 0;
  size_t used = 0;
};

size_t HomeSlot(const TagTable& t, uint64_t tag) { return tag >> (32 - t.bits); }

void PlaceSlot(TagTable& t, uint64_t slot) {
  size_t mask = t.slots.count - 1;
  for (size_t i = HomeSlot(t, slot >> 32);; i = (i + 1) & mask) {
    if (t.slots.words[i] == 0) {
      t.slots.words[i] = slot;
      return;
    }
  }
}

// Room for `keys` keys at most three quarters full; 0 or the DOS error.
FileFailure StartTable(TagTable& t, uint64_t keys) {
  t.bits = 10;
  while (t.bits < 32 && (uint64_t{3} << t.bits) / 4 < keys) ++t.bits;
  t.used = 0;
  return OpenZeroedTable(t.slots, size_t{1} << t.bits) ? 0 : kDosNotEnoughMemory;
}

// Twice the room, the slots placed again; 0 or the DOS error.
FileFailure GrowTable(TagTable& t) {
  ZeroedTable old = t.slots;
  t.slots = ZeroedTable{};
  ++t.bits;
  if (!OpenZeroedTable(t.slots, size_t{1} << t.bits)) {
    CloseZeroedTable(old);
    return kDosNotEnoughMemory;
  }
  for (size_t i = 0; i < old.count; ++i)
    if (old.words[i] != 0) PlaceSlot(t, old.words[i]);
  CloseZeroedTable(old);
  return 0;
}

// `first`: the row (from 1) that first had `hash`'s tag, or `row` when it
// is new. 0 or the DOS error.
FileFailure FirstWithTag(TagTable& t, uint64_t hash, uint32_t row, uint32_t& first) {
  uint64_t tag = hash >> 32;
  size_t mask = t.slots.count - 1;
  for (size_t i = HomeSlot(t, tag);; i = (i + 1) & mask) {
    uint64_t slot = t.slots.words[i];
    if (slot == 0) break;
    if ((slot >> 32) == tag) {
      first = static_cast<uint32_t>(slot);
      return 0;
    }
  }
  if (t.bits < 32 && (t.used + 1) * 4 > t.slots.count * 3)
    if (FileFailure err = GrowTable(t)) return err;
  PlaceSlot(t, (tag << 32) | row);
  ++t.used;
  first = row;
  return 0;
}

uint32_t Root(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

void Join(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
  a = Root(parent, a);
  b = Root(parent, b);
  if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

struct Member {
  uint32_t hashGroup;
  uint64_t number;
  std::string text;
  BoardKeys keys;
};

int ListFailure(const CountedString& home, const FileFailure& err) {
  std::string reason = FailureReason(err);
  return Refuse(HostPathOf(View(Joined(home, kPlainListName))), reason);
}

// Keys wait in batches: the slots of a whole batch are asked for from
// memory at once, so that their cache misses overlap instead of coming
// one after another (the table is far larger than the caches).
struct PendingKey {
  uint64_t hash;
  uint32_t row;  // from 1
};
constexpr size_t kBatch = 256;

FileFailure InsertBatch(TagTable& t, std::vector<uint32_t>& parent, const PendingKey* keys,
                        size_t n) {
  for (size_t i = 0; i < n; ++i) __builtin_prefetch(&t.slots.words[HomeSlot(t, keys[i].hash >> 32)]);
  for (size_t i = 0; i < n; ++i) {
    uint32_t first;
    if (FileFailure err = FirstWithTag(t, keys[i].hash, keys[i].row, first)) return err;
    if (first != keys[i].row) Join(parent, first - 1, keys[i].row - 1);
  }
  return 0;
}

// Pass one: the rows' hashed keys, joined where they meet.
FileFailure HashGroups(const CountedString& home, std::vector<uint32_t>& parent) {
  if (FileFailure err = OpenRows(home)) return err;
  TagTable table;
  uint64_t rows = RowsFileSize() / 81 + 1;  // rows of the door's form it can hold
  FileFailure err = StartTable(table, 3 * rows);
  parent.reserve(rows);
  PendingKey pending[kBatch + 3];
  size_t held = 0;
  ListRow row;
  BoardKeys keys;
  for (bool got = true; err == 0;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    uint32_t index = static_cast<uint32_t>(parent.size());
    parent.push_back(index);
    if (!row.ofDoorForm) continue;
    KeysInto(row.fields.name, row.fields.number, keys);
    const std::string* keyOf[] = {&keys.name, &keys.address, &keys.phone};
    for (int kind = 0; kind < 3; ++kind)
      if (!keyOf[kind]->empty()) pending[held++] = {HashOf("nap"[kind], *keyOf[kind]), index + 1};
    if (held >= kBatch) {
      err = InsertBatch(table, parent, pending, held);
      held = 0;
    }
  }
  CloseRows();
  if (err == 0) err = InsertBatch(table, parent, pending, held);
  CloseZeroedTable(table.slots);
  return err;
}

// Pass two: the rows of groups of two or more, with their keys.
FileFailure GroupedRows(const CountedString& home, std::vector<uint32_t>& parent,
                        std::vector<Member>& members) {
  std::vector<uint32_t> size(parent.size(), 0);
  for (uint32_t i = 0; i < parent.size(); ++i) ++size[Root(parent, i)];
  if (FileFailure err = OpenRows(home)) return err;
  ListRow row;
  FileFailure err;
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    uint32_t index = static_cast<uint32_t>(row.number - 1);
    if (index >= parent.size() || size[Root(parent, index)] < 2) continue;
    members.push_back({Root(parent, index), row.number, EntryText(row.line),
                       KeysOf(row.fields.name, row.fields.number)});
  }
  CloseRows();
  return err;
}

// The groups by the keys themselves, each in list order, the groups in
// the order of their first entries.
std::vector<std::vector<size_t>> ExactGroups(std::vector<Member>& members) {
  std::vector<uint32_t> parent(members.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::unordered_map<std::string, uint32_t> first;
  for (uint32_t i = 0; i < members.size(); ++i) {
    const BoardKeys& k = members[i].keys;
    const std::string* keys[] = {&k.name, &k.address, &k.phone};
    for (int kind = 0; kind < 3; ++kind) {
      if (keys[kind]->empty()) continue;
      auto [at, added] = first.try_emplace(static_cast<char>('0' + kind) + *keys[kind], i);
      if (!added) Join(parent, at->second, i);
    }
  }
  std::unordered_map<uint32_t, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  for (uint32_t i = 0; i < members.size(); ++i) {
    auto [at, added] = groupOf.try_emplace(Root(parent, i), groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
  std::erase_if(groups, [](const std::vector<size_t>& g) { return g.size() < 2; });
  return groups;
}

}  // namespace

int ShowDupes(const CountedString& home) {
  std::vector<uint32_t> parent;
  if (FileFailure err = HashGroups(home, parent)) return ListFailure(home, err);
  std::vector<Member> members;
  if (FileFailure err = GroupedRows(home, parent, members)) return ListFailure(home, err);
  parent = {};
  // Members come in list order, so every group is in list order and the
  // groups in the order of their first entries.
  std::vector<std::vector<size_t>> groups = ExactGroups(members);
  std::string out;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) out += '\n';
    for (size_t i : groups[g])
      out += std::to_string(members[i].number) + ": " + members[i].text + '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return Refuse("standard output", "could not be written");
  return groups.empty() ? kListDone : kListRefused;
}
