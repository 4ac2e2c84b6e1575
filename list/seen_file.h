#pragma once
// dlroll.seen in the home: what verify found of each address, a line an
// address, tab-separated: the address (PROTOCOL://host:port), first tried,
// last tried, last answered (ISO 8601 UTC, or "-"), the last outcome and
// the first line the board showed. The door never reads it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/charset/counted_string.h"

constexpr const char* kSeenFileName = "dlroll.seen";

struct SeenLine {
  std::string firstTried, lastTried, lastAnswered = "-";
  std::string outcome, firstLine;
};
using SeenFile = std::unordered_map<std::string, SeenLine>;  // by address

// The file as it stands (none: empty); lines not of its form are left out.
SeenFile ReadSeen(const CountedString& home);
// The file's text: one line an address, in the order of `order`.
std::string SeenText(const SeenFile& seen, const std::vector<std::string>& order);
