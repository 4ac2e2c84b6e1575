/*
 * Turns the text of mountinfo into entries and picks from them the one a path lies on. Each line
 * is cut into fields, checked and unescaped; a line that doesn't fit is dropped without stopping
 * the rest. The choice then compares mount points as text, so the path must be absolute and free
 * of links.
 */
#include "platform/files/mount_table.h"

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A mount point as written in the table: a blank, tab, newline or
// backslash as a backslash and three octal digits.
std::string Unescaped(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    // "\040" gives 0, 4 and 0, so 4 << 3 = 32, a blank. A backslash without three octal digits
    // after it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    // Empty fields are left out, so a run of blanks counts as one, and no field handed on has
    // length zero: `f[4][0]` relies on that.
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

bool ParseNumber(std::string_view text, unsigned& number) {
  // Nine digits at most: 999999999 still fits 32 bits, so the sum below can't overflow.
  if (text.empty() || text.size() > 9) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor) {
  size_t colon = text.find(':');
  return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), major) &&
         ParseNumber(text.substr(colon + 1), minor);
}

// Whether mount point `dir` is `path` or a directory above it.
bool Holds(const std::string& dir, const std::string& path) {
  // "/" already ends in the slash that the test below looks for after `dir`, so it would fail for
  // "/home".
  if (dir == "/") return !path.empty() && path[0] == '/';
  // "/mnt" holds "/mnt" and "/mnt/a" but not "/mnt2", whose next character is no slash.
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace

bool ParseMountInfoLine(std::string_view line, MountEntry& entry) {
  std::vector<std::string_view> f = Fields(line);
  // id, parent, device, root, mount point, options, tags..., "-", type,
  // source, super options.
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  // Without tags the dash is field 6 and there are 10 fields; each tag moves both up by one. A
  // line with no dash ends the loop at f.size() and fails here, before any field is read.
  if (f.size() < 10 || dash + 4 != f.size()) return false;
  unsigned id = 0, parent = 0;
  MountEntry e;
  if (!ParseNumber(f[0], id) || !ParseNumber(f[1], parent) ||
      !ParseDevice(f[2], e.major, e.minor) || f[4][0] != '/')
    return false;
  e.mountPoint = Unescaped(f[4]);
  e.mountOptions = std::string(f[5]);
  e.fsType = std::string(f[dash + 1]);
  e.source = Unescaped(f[dash + 2]);
  e.superOptions = std::string(f[dash + 3]);
  entry = std::move(e);
  return true;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> table;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    MountEntry entry;
    if (ParseMountInfoLine(text.substr(at, end - at), entry)) table.push_back(std::move(entry));
    at = end + 1;
  }
  return table;
}

bool MountHolding(const std::vector<MountEntry>& table, const std::string& path,
                  bool haveDevice, unsigned major, unsigned minor, MountEntry& found) {
  // Pass 0 takes only mounts of the given device, pass 1 takes all; without a device it starts at
  // pass 1.
  for (int pass = haveDevice ? 0 : 1; pass < 2; ++pass) {
    const MountEntry* best = nullptr;
    for (const MountEntry& e : table) {
      bool sameDevice = e.major == major && e.minor == minor;
      if ((pass == 0 && !sameDevice) || !Holds(e.mountPoint, path)) continue;
      if (best == nullptr || e.mountPoint.size() >= best->mountPoint.size()) best = &e;
    }
    if (best != nullptr) {
      found = *best;
      return true;
    }
  }
  return false;
}

bool MountOption(const std::string& options, std::string_view name, std::string& value) {
  size_t at = 0;
  while (at <= options.size()) {
    size_t end = options.find(',', at);
    if (end == std::string::npos) end = options.size();
    std::string_view option(options.data() + at, end - at);
    // For "rw,vers=4.2", "vers" gives "4.2" and "rw" gives an empty value. "version=3" is no match
    // for "vers", as '=' must follow the name. The first match wins, and `value` is left alone
    // when there is none.
    if (option == name || (option.size() > name.size() && option.substr(0, name.size()) == name &&
                           option[name.size()] == '=')) {
      value = option.size() > name.size() ? std::string(option.substr(name.size() + 1)) : "";
      return true;
    }
    at = end + 1;
  }
  return false;
}
