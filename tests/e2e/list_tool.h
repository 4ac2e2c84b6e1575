#pragma once
// Running dialroll-list on a sample home, and the rows, lists and screens
// a test expects of it, built from the door's own output or written out.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"

struct ListRun {
  bool withPcexpress = true;  // PCEXPRESS names the sample home
  long fileSizeLimit = -1;
};

inline DoorProcess StartList(const SampleHome& s, const std::vector<std::string>& args,
                             ListRun how = {}) {
  DoorLaunch launch;
  launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-list";
  launch.args = args;
  launch.remoteLine = false;
  launch.lineVariable = false;
  launch.fileSizeLimit = how.fileSizeLimit;
  if (how.withPcexpress) launch.env["PCEXPRESS"] = s.home.dir;
  launch.env["DIALROLL_RUN_DIR"] = s.home.dir + "/run";
  launch.workDir = s.home.dir;
  DoorProcess d = StartDoor(launch);
  CloseKeyboard(d);
  return d;
}

inline Ran RunList(const SampleHome& s, const std::vector<std::string>& args,
                   ListRun how = {}) {
  DoorProcess d = StartList(s, args, how);
  Ran r;
  r.code = WaitForExit(d, 60000);
  r.out = d.screen;
  r.err = d.errors;
  return r;
}

// A local caller adds an entry through the real door (fields typed as
// UTF-8 on the sysop's keyboard).
inline void AddEntryByDoor(const SampleHome& s, const std::string& name,
                           const std::string& number, const std::string& group) {
  DoorProcess d = StartDoor(s.launch);
  SendFromKeyboard(d, name + "\r" + number + "\r" + group + "\r");
  int code = WaitForExit(d, 60000);
  if (code != 0) std::fprintf(stderr, "the door ended with %d: %s\n", code, d.errors.c_str());
}

inline std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// The door's rows, written out.
inline std::string PlainRowOf(const std::string& name, const std::string& number,
                              const std::string& group) {
  return "| " + Padded(name, 27) + "| " + Padded(number, 22) + "| " + Padded(group, 23) + "|";
}
inline std::string AnsiRowOf(const std::string& name, const std::string& number,
                             const std::string& group) {
  return "\x1b[1m\x1b[34m| \x1b[35m" + Padded(name, 27) + "\x1b[34m| \x1b[32m" +
         Padded(number, 22) + "\x1b[34m| \x1b[35m" + Padded(group, 23) + "\x1b[34m|";
}
inline std::string RowsOf(const std::string& row, int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += row + "\r\n";
  return rows;
}

// The lists ONE and TWO (number 1, group GROUP), the plain one followed by
// `plainTail` (e.g. a Ctrl-Z tail longer than a row, which an append writes
// over and cuts afterwards).
inline void PutTwoRowLists(const SampleHome& s, const std::string& plainTail = "") {
  std::string plain, ansi;
  for (const char* n : {"ONE", "TWO"}) {
    plain += PlainRowOf(n, "1", "GROUP") + "\r\n";
    ansi += AnsiRowOf(n, "1", "GROUP") + "\r\n";
  }
  WriteFile(s.home.dir + "/dlroll.!sc", plain + plainTail);
  WriteFile(s.home.dir + "/dlroll.!ns", ansi);
}

// The rows a reader sees in a list's bytes: the lines up to the first
// Ctrl-Z; a last one without its CR LF is marked so.
inline std::vector<std::string> ReaderRows(std::string text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    rows.push_back(text.substr(start, at - start));
  if (start < text.size()) rows.push_back(text.substr(start) + " (no line end)");
  return rows;
}

// The rows a reader sees in the list `path`.
inline std::vector<std::string> RowsOfFile(const std::string& path) {
  return ReaderRows(ReadFile(path));
}

// How many of `rows` hold `name`.
inline int CountOf(const std::vector<std::string>& rows, const std::string& name) {
  int n = 0;
  for (const std::string& r : rows) n += r.find(name) != std::string::npos;
  return n;
}

// An ANSI row without its colour codes.
inline std::string TextOf(const std::string& ansiRow) {
  std::string text;
  for (size_t i = 0; i < ansiRow.size(); ++i) {
    if (ansiRow[i] != '\x1b') {
      text += ansiRow[i];
      continue;
    }
    while (i < ansiRow.size() && ansiRow[i] != 'm') ++i;
  }
  return text;
}

// Empty when the two lists' rows are in step (as many rows, each ANSI
// row's text its plain row), else what is wrong.
inline std::string RowsOutOfStep(const std::vector<std::string>& plain,
                                 const std::vector<std::string>& ansi) {
  if (plain.size() != ansi.size())
    return std::to_string(plain.size()) + " plain rows, " + std::to_string(ansi.size()) +
           " ANSI rows";
  for (size_t i = 0; i < plain.size(); ++i)
    if (TextOf(ansi[i]) != plain[i]) return "row " + std::to_string(i + 1) + " differs";
  return "";
}

// The CR LF lines of `bytes`, each with its CR LF.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    end = end == std::string::npos ? bytes.size() : end + 2;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

// `bytes` without its lines numbered `removed` (from 1), after `skip`
// lines that are not counted.
inline std::string LinesWithout(const std::string& bytes, const std::vector<int>& removed,
                                int skip = 0) {
  std::vector<std::string> lines = CrLfLines(bytes);
  std::string kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    int number = static_cast<int>(i) + 1 - skip;
    if (std::find(removed.begin(), removed.end(), number) == removed.end()) kept += lines[i];
  }
  return kept;
}

// A logoff screen without the rows `removed`: its four header lines stand
// before the rows.
inline std::string ScreenWithout(const std::string& screen, const std::vector<int>& removed) {
  return LinesWithout(screen, removed, 4);
}

// The entries of a door's plain list as dialroll-list shows them: each
// field without its padding (these tests' one character outside ASCII is
// CP437's ü).
inline std::vector<std::string> ShownEntries(const std::string& plainList) {
  auto field = [](const std::string& row, size_t at, size_t width) {
    std::string f = row.substr(at, width);
    f.erase(f.find_last_not_of(' ') + 1);
    for (size_t i; (i = f.find('\x81')) != std::string::npos;) f.replace(i, 1, "\xc3\xbc");
    return f;
  };
  std::vector<std::string> entries;
  for (const std::string& line : CrLfLines(plainList))
    entries.push_back(field(line, 2, 27) + " | " + field(line, 31, 22) + " | " +
                      field(line, 55, 23));
  return entries;
}

// Takes the lock of the lists as another node would, and keeps it until
// the descriptor is closed; -1 when it could not.
inline int HoldListLock(const std::string& homeDir) {
  int fd = open((homeDir + "/dlroll.lck").c_str(), O_RDWR | O_CREAT, 0600);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
