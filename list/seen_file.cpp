/*
 * Turns the home's record of tried addresses into a map and back into text. ReadSeen loads the
 * bytes, cuts them into lines and keeps those ReadLine can split; SeenText writes the same six
 * columns in the caller's order, so the two must change together.
 */
#include "list/seen_file.h"

#include <string_view>

#include "adder/list_store.h"
#include "platform/files/dos_files.h"
#include "platform/files/whole_file.h"

namespace {

// The file holds a line for each address of a list: a bound well past any.
constexpr size_t kSeenMaxBytes = 256 * 1024 * 1024;

bool ReadLine(std::string_view line, std::string& address, SeenLine& seen) {
  std::string_view fields[6];
  // Five tabs end the first five fields; the sixth takes the rest of the line, further tabs
  // included.
  for (int i = 0; i < 6; ++i) {
    size_t tab = i < 5 ? line.find('\t') : line.size();
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(i < 5 ? tab + 1 : tab);
  }
  if (fields[0].empty() || fields[1].empty() || fields[2].empty()) return false;
  address = fields[0];
  seen = {std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
          std::string(fields[4]), std::string(fields[5])};
  return true;
}

}  // namespace

SeenFile ReadSeen(const CountedString& home) {
  SeenFile seen;
  std::string path = HostPathOf(View(Joined(home, kSeenFileName)));
  std::string bytes;
  size_t got = 0;
  // A full buffer may mean a cut file, so it is read again from the start with four times the
  // room, up to kSeenMaxBytes.
  for (size_t room = 64 * 1024;; room *= 4) {
    bytes.resize(room);
    if (!ReadFileStart(path, bytes.data(), room, got)) return seen;
    if (got < room || room >= kSeenMaxBytes) break;
  }
  bytes.resize(got);
  std::string_view text = bytes;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string address;
    SeenLine line_;
    // For an address that occurs twice, the later line wins.
    if (ReadLine(line, address, line_)) seen[address] = line_;
  }
  return seen;
}

std::string SeenText(const SeenFile& seen, const std::vector<std::string>& order) {
  std::string text;
  for (const std::string& address : order) {
    auto at = seen.find(address);
    // Addresses never tried get no line, and entries missing from `order` are dropped from the
    // text.
    if (at == seen.end()) continue;
    const SeenLine& s = at->second;
    text += address + '\t' + s.firstTried + '\t' + s.lastTried + '\t' + s.lastAnswered + '\t' +
            s.outcome + '\t' + s.firstLine + '\n';
  }
  return text;
}
