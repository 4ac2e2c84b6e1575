// The mount table's reader: the lines of /proc/self/mountinfo.
//
// The input is a mount table's text. Checked against a second reading of
// each line, with sscanf for the numbers and a reverse scan for the fields
// after the separator, and against the table written again:
// - a line parses exactly when the second reading finds the form, and then
//   to the same fields;
// - every parsed entry, written back with its mount point escaped as the
//   kernel escapes it, parses again to the same entry;
// - the mount that holds a path is one whose mount point is the path or a
//   directory above it, and none longer holds it.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/files/mount_table.h"

namespace {

std::string RefUnescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    unsigned value = 0;
    int used = 0;
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::sscanf(field.substr(i + 1, 3).c_str(), "%3o%n", &value, &used) == 1 && used == 3 &&
        field[i + 1] >= '0' && field[i + 1] <= '7') {
      out += static_cast<char>(value & 0xFF);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The second reading: words split by a stream (blanks only, no tabs: the
// kernel separates by one blank), the separator found from the end.
bool RefParse(const std::string& line, MountEntry& e) {
  if (line.find_first_of("\t\n\v\f\r") != std::string::npos) {
    // istringstream splits there too; the parser does not: leave such
    // lines to the round trip.
    return false;
  }
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.size() < 10 || w[w.size() - 4] != "-") return false;
  for (size_t i = 6; i + 4 < w.size(); ++i)
    if (w[i] == "-") return false;  // the first "-" after the options is the separator
  size_t colon = w[2].find(':');
  if (!AllDigits(w[0]) || !AllDigits(w[1]) || colon == std::string::npos ||
      !AllDigits(w[2].substr(0, colon)) || !AllDigits(w[2].substr(colon + 1)) || w[4][0] != '/')
    return false;
  e.major = static_cast<unsigned>(std::stoul(w[2].substr(0, colon)));
  e.minor = static_cast<unsigned>(std::stoul(w[2].substr(colon + 1)));
  e.mountPoint = RefUnescape(w[4]);
  e.mountOptions = w[5];
  e.fsType = w[w.size() - 3];
  e.source = RefUnescape(w[w.size() - 2]);
  e.superOptions = w[w.size() - 1];
  return true;
}

bool Same(const MountEntry& a, const MountEntry& b) {
  return a.major == b.major && a.minor == b.minor && a.mountPoint == b.mountPoint &&
         a.mountOptions == b.mountOptions && a.fsType == b.fsType && a.source == b.source &&
         a.superOptions == b.superOptions;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char code[5];
      std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

bool Holds(const std::string& dir, const std::string& path) {
  if (dir == "/") return path.starts_with("/");
  return path == dir || path.starts_with(dir + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<MountEntry> table;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    MountEntry got, ref;
    bool parsed = ParseMountInfoLine(line, got);
    if (line.find_first_of("\t\v\f\r") == std::string::npos) {
      bool refParsed = RefParse(line, ref);
      FUZZ_CHECK(parsed == refParsed, "parsed %d, the second reading %d: %s", parsed, refParsed,
                 Printable(line).c_str());
      FUZZ_CHECK(!parsed || Same(got, ref), "the readings differ: %s", Printable(line).c_str());
    }
    if (!parsed) continue;
    table.push_back(got);
    if (got.mountOptions.find(' ') != std::string::npos) continue;
    std::string again = "1 2 " + std::to_string(got.major) + ":" + std::to_string(got.minor) +
                        " / " + Escape(got.mountPoint) + " " + got.mountOptions + " - " +
                        got.fsType + " " + Escape(got.source) + " " + got.superOptions;
    MountEntry back;
    FUZZ_CHECK(ParseMountInfoLine(again, back) && Same(back, got), "no round trip: %s",
               Printable(again).c_str());
  }
  FUZZ_CHECK(ParseMountInfo(text).size() == table.size(), "the table has %zu entries, not %zu",
             ParseMountInfo(text).size(), table.size());
  // The mount points of the table as paths, and one below each.
  for (size_t i = 0; i < table.size() && i < 8; ++i) {
    for (const std::string& path : {table[i].mountPoint, table[i].mountPoint + "/x"}) {
      MountEntry found;
      bool any = MountHolding(table, path, false, 0, 0, found);
      bool refAny = false;
      size_t longest = 0;
      for (const MountEntry& e : table) {
        if (!Holds(e.mountPoint, path)) continue;
        refAny = true;
        longest = std::max(longest, e.mountPoint.size());
      }
      FUZZ_CHECK(any == refAny, "holding %d, the reference %d: %s", any, refAny,
                 Printable(path).c_str());
      FUZZ_CHECK(!any || (Holds(found.mountPoint, path) && found.mountPoint.size() == longest),
                 "%s is not the longest mount point above %s", Printable(found.mountPoint).c_str(),
                 Printable(path).c_str());
    }
  }
  return 0;
}
