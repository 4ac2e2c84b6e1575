#include "list/list_dupes.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "adder/board_doubles.h"
#include "adder/board_files.h"
#include "list/list_report.h"
#include "list/list_rows.h"

namespace {

// The first pass keeps no key, only a 64-bit hash of it with the row: a
// million rows fit in a few tens of megabytes. Rows that share a hash
// are looked at again, keys and all, so a collision joins nothing.
struct KeyHash {
  uint64_t hash;
  uint32_t row;  // index from 0
};

uint64_t HashOf(char kind, const std::string& key) {
  uint64_t h = 0xcbf29ce484222325ull ^ static_cast<uint8_t>(kind);
  for (char c : key) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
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

int ListFailure(const CountedString& home, int err) {
  std::string reason = FailureReason(err);
  return Refuse(HostPathOf(View(Joined(home, kPlainListName))), reason);
}

// Pass one: the rows' hashed keys, joined where they meet.
int HashGroups(const CountedString& home, std::vector<uint32_t>& parent) {
  if (int err = OpenRows(home)) return err;
  std::vector<KeyHash> hashes;
  hashes.reserve(2 * (RowsFileSize() / 81 + 1));
  ListRow row;
  int err = 0;
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    uint32_t index = static_cast<uint32_t>(parent.size());
    parent.push_back(index);
    if (!row.ofDoorForm) continue;
    BoardKeys keys = KeysOf(View(row.fields.name), View(row.fields.number));
    if (!keys.name.empty()) hashes.push_back({HashOf('n', keys.name), index});
    if (!keys.address.empty()) hashes.push_back({HashOf('a', keys.address), index});
    if (!keys.phone.empty()) hashes.push_back({HashOf('p', keys.phone), index});
  }
  CloseRows();
  if (err != 0) return err;
  std::sort(hashes.begin(), hashes.end(),
            [](const KeyHash& a, const KeyHash& b) { return a.hash < b.hash; });
  for (size_t i = 1; i < hashes.size(); ++i)
    if (hashes[i].hash == hashes[i - 1].hash) Join(parent, hashes[i].row, hashes[i - 1].row);
  return 0;
}

// Pass two: the rows of groups of two or more, with their keys.
int GroupedRows(const CountedString& home, std::vector<uint32_t>& parent,
                std::vector<Member>& members) {
  std::vector<uint32_t> size(parent.size(), 0);
  for (uint32_t i = 0; i < parent.size(); ++i) ++size[Root(parent, i)];
  if (int err = OpenRows(home)) return err;
  ListRow row;
  int err = 0;
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    uint32_t index = static_cast<uint32_t>(row.number - 1);
    if (index >= parent.size() || size[Root(parent, index)] < 2) continue;
    members.push_back({Root(parent, index), row.number, EntryText(row.line),
                       KeysOf(View(row.fields.name), View(row.fields.number))});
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
  if (int err = HashGroups(home, parent)) return ListFailure(home, err);
  std::vector<Member> members;
  if (int err = GroupedRows(home, parent, members)) return ListFailure(home, err);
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
