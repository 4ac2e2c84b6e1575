// The door information loader and the whole add flow over the fake devices,
// with real files in a temporary BBS home on drive T:.
//
// The input (its layout at `Input`) gives the door information record (any
// length, any bytes, or none), the two list files as they stand, the bytes
// the caller sends and the keys the sysop presses. Checked against a small reference:
// - the line is opened exactly when the record's Baud is nonzero, on the
//   record's ComPort less one; the record's numbers read back as the bytes
//   say; a missing record gives its red line on the local screen;
// - the bytes that reach each field: the caller's bytes (all of them first,
//   as each poll with a byte from the line leaves the keyboard to the
//   next), then the characters of the local keys; a caller's escape
//   sequence goes whole; CR ends a field; BS and DEL erase; only bytes
//   that show as characters are stored, up to the field's length; a
//   caller's FFh is no byte at all, also inside an escape sequence; an
//   empty name or number aborts;
// - what the caller receives, byte for byte: the greeting, each prompt and
//   its echo, and the abort, the carrier message or the closing text;
// - the sysop's keys that come before the flow ends, and only they: the
//   time left after Up and Down (999 and 0 as bounds), the status lines'
//   mode after F10, a user editor run for each F6 with the caller's record;
// - the local screen, unless F10 showed the status lines or the carrier
//   went: its cursor and every row below the status lines as the caller's
//   output alone leaves them;
// - the exit code, and both lists and both screens: each list gains the
//   entry's row as the text-file rules append it and each screen is rebuilt
//   from its old list, or nothing changes when the run does not add.
// With flag 40h the caller's terminal sends UTF-8 on the CP437 line: his
// bytes reach the door as the line's reader turns them, in random reads and
// with the quarter second passing at their end, checked against a second
// reading that looks each sequence up in a table of CP437's upper half.
// One input in eight is "wild": every key goes through, the chat (F1) and
// the shell (F5) included, and only the shape of the result is checked
// (the exit code, each list unchanged or longer by exactly one row, the
// two lists alike, no file left behind).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adder/main_flow.h"
#include "platform/charset/cp437.h"
#include "platform/charset/utf8_keys.h"
#include "door/door_info.h"
#include "door/status_lines.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "text_reference.h"
#include "records.h"

namespace {

std::string dir;

std::string Host(const std::string& name) { return dir + "/" + name; }

void PutFile(const std::string& name, const std::string& bytes) {
  int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0, "can't create %s", name.c_str());
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "can't write %s", name.c_str());
  close(fd);
}


std::string FileBytes(const std::string& name) {
  std::string bytes;
  int fd = open(Host(name).c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

std::set<std::string> Names(const std::string& sub = "") {
  std::set<std::string> names;
  if (DIR* d = opendir((sub.empty() ? dir : Host(sub)).c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += Printable(n) + " ";
  return text;
}

std::string RowText(const ScreenModel& s, int r) {
  std::string text;
  for (const ScreenCell& c : s.cells[r]) {
    char one[8];
    std::snprintf(one, sizeof one, "%c%x", c.ch >= 0x20 && c.ch < 0x7F ? c.ch : '.', c.attr);
    text += one;
  }
  return text;
}

void Clear() {
  for (const std::string& name : Names("text")) unlink(Host("text/" + name).c_str());
  for (const std::string& name : Names())
    if (name != "text") unlink(Host(name).c_str());
}

// --- The reference ---------------------------------------------------------

const std::string kTitle =
    "\x1b[1m\x1b[40m\x1b[36m    D\x1b[0m\x1b[36mIAL\x1b[1m\x1b[36mR\x1b[0m\x1b[36mOLL "
    "\x1b[1m\x1b[37m1.0\xe1 \x1b[36mb\x1b[0m\x1b[36mY \x1b[1m\x1b[37mSiLVeR MoTH/XiL     "
    "\x1b[36mc\x1b[0m\x1b[36mALl \x1b[1m\x1b[37mdEEPHaRBoUR \x1b[36ma\x1b[0m\x1b[36mT "
    "\x1b[1m\x1b[37m+00-!ABROAD!      ";
const std::string kGreeting = "\x1b[0m\r\n\x1b[0m\r\n" + kTitle + "\r\n" +
                              "\x1b[0m\x1b[40m\x1b[37m" + std::string(79, '=') + "\r\n";
const char* const kPrompts[3] = {
    "\x1b[0m\x1b[40m\x1b[36mENTER BBS NAME (MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m",
    "\x1b[0m\x1b[40m\x1b[36mENTER BBS NUMBER (MAX 22 CHARS) : \x1b[0m\x1b[40m\x1b[37m",
    "\x1b[0m\x1b[40m\x1b[36mENTER GROUP/LOCATION (MAX 23 CHARS) : \x1b[0m\x1b[40m\x1b[37m"};
const size_t kWidths[3] = {27, 22, 23};
const std::string kAbort = " \r\n\x1b[0m\x1b[40m\x1b[31mABORTED BY USER\r\n";
const std::string kUpdating = " \r\n\x1b[1m\x1b[40m\x1b[30mUpdating LOGOFF files please wait.. ";
const std::string kCarrierLost = "Carrier lost, Returning to board....\r\n";

const std::string kBorder = std::string(28, '-') + "\xfe" + std::string(23, '-') + "\xfe" +
                            std::string(24, '-');
const std::string kBlue = "\x1b[1m\x1b[34m";
// Each plain line is its ANSI twin with the colour codes taken out.
std::string WithoutCodes(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      plain += text[i];
      continue;
    }
    while (i < text.size() && text[i] != 'm') ++i;
  }
  return plain;
}
const std::vector<std::string> kPlainFrame = {
    WithoutCodes(kTitle),
    "." + kBorder + ".",
    "| BBS-NAME                   | NUMBER                | GROUP                  |",
    "|" + kBorder + "|"};

std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PlainRow(const std::string f[3]) {
  return "| " + Pad(f[0], 27) + "| " + Pad(f[1], 22) + "| " + Pad(f[2], 23) + "|";
}

std::string AnsiRow(const std::string f[3]) {
  return kBlue + "| \x1b[35m" + Pad(f[0], 27) + "\x1b[34m| \x1b[32m" + Pad(f[1], 22) +
         "\x1b[34m| \x1b[35m" + Pad(f[2], 23) + "\x1b[34m|";
}

// The screen's text without its header lines, which the unit tests hold
// byte for byte: the old list's lines, the row and the two closing lines.
std::string RefScreenTail(const std::string& list, const std::string& row, bool ansi) {
  std::string text;
  for (const std::string& l : RefLines(list)) text += l + "\r\n";
  text += row + "\r\n";
  text += (ansi ? kBlue : std::string()) + "`" + kBorder + "'\r\n";
  text += ansi ? "\x1b[37mClick....\r\n" : "Click....\r\n";
  return text;
}

bool ShowsAsCharacter(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

enum class End { Added, Aborted, Stalled, CarrierLost };

struct Expected {
  End end = End::Stalled;
  std::string fields[3];
  std::string callerOutput;
  int16_t timeLeft = 0;  // as the sysop's Up and Down leave it
  uint8_t statusMode = 0;
  bool statusShown = false;  // F10 came: the lines, as long as their fields, drawn
  int editorRuns = 0;
};

// Where the caller's escape sequence that starts at `at` (an ESC) ends, with
// the caller's bytes ending at `end`: ESC [ with its parameter and
// intermediate bytes and its final byte (at most 32 bytes in all), ESC O and
// one byte, or the ESC alone.
size_t PastCallersEscape(const std::vector<int>& events, size_t at, size_t end) {
  if (at + 1 >= end) return end;
  int next = events[at + 1];
  if (next == 'O') return std::min(at + 3, end);
  if (next != '[') return at + 1;
  size_t i = at + 2;
  while (i < end) {
    int b = events[i];
    if (b >= 0x40 && b <= 0x7E) return i + 1;
    if (b < 0x20 || b > 0x3F) return i;  // no part of it: it counts
    if (++i - at >= 32) return i;
  }
  return end;
}

// What one poll hands the flow: a byte, or an extended key it serves.
constexpr int kExtended = 0x10000;

// The three fields read from `events`, whose first `callerEvents` are the
// caller's bytes; `hangUp` when the carrier goes at their end instead of the
// input running dry. Every poll takes one event; the sysop's keys act only
// in polls that come before the flow ends.
Expected RefFlow(const std::vector<int>& events, size_t callerEvents, bool hangUp,
                 int16_t timeLeft) {
  Expected e;
  e.timeLeft = timeLeft;
  e.callerOutput = kGreeting;
  size_t at = 0;
  for (int f = 0; f < 3; ++f) {
    e.callerOutput += kPrompts[f];
    std::string& text = e.fields[f];
    for (;;) {
      if (at == events.size()) {
        e.end = hangUp ? End::CarrierLost : End::Stalled;
        if (hangUp) e.callerOutput += kCarrierLost;
        return e;
      }
      if (at < callerEvents && events[at] == 0x1B) {
        at = PastCallersEscape(events, at, callerEvents);
        continue;
      }
      int event = events[at++];
      if (event & kExtended) {
        int scan = event & 0xFF;
        if (scan == 0x44) e.statusMode ^= 1, e.statusShown = true;
        if (scan == 0x48 && e.timeLeft < 999) ++e.timeLeft;
        if (scan == 0x50 && e.timeLeft > 0) --e.timeLeft;
        if (scan == 0x40) ++e.editorRuns;
        continue;
      }
      uint8_t b = static_cast<uint8_t>(event);
      if (b == '\r') {
        if (text.size() < kWidths[f]) e.callerOutput += '\r';
        e.callerOutput += "\r\n";
        break;
      }
      if (b == 8 || b == 127) {
        if (!text.empty()) {
          text.pop_back();
          e.callerOutput += "\b \b";
        }
      } else if (ShowsAsCharacter(b) && text.size() < kWidths[f]) {
        text += static_cast<char>(b);
        e.callerOutput += static_cast<char>(b);
      }
    }
    if (f < 2 && text.empty()) {
      e.end = End::Aborted;
      e.callerOutput += kAbort;
      return e;
    }
  }
  e.end = End::Added;
  e.callerOutput += kUpdating;
  return e;
}

// UTF-8 keys on a CP437 line, read as the line reads them.
std::string ReadAsTheLine(const std::string& bytes, SplitRandom& r) {
  Utf8Keys k;
  std::string out;
  size_t at = 0;
  int64_t now = 0;
  for (size_t piece : RandomPieces(r, bytes.size())) {
    std::vector<uint8_t> room(piece + kUtf8KeysHeldMost);
    size_t n = Utf8KeysRead(k, reinterpret_cast<const uint8_t*>(bytes.data()) + at, piece,
                            room.data(), now);
    out.append(reinterpret_cast<char*>(room.data()), n);
    at += piece;
    now += 10;
  }
  uint8_t held[kUtf8KeysHeldMost];
  size_t n = Utf8KeysSettle(k, held, now + kUtf8KeyWaitMs);
  out.append(reinterpret_cast<char*>(held), n);
  return out;
}

// The second way: the UTF-8 of every character CP437 has at 80h-FFh, and
// at each place the sequence that is one of them, or the byte itself.
std::string ReadByTable(const std::string& bytes) {
  static const std::map<std::string, uint8_t> table = [] {
    std::map<std::string, uint8_t> t;
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      int b = UnicodeToCp437(cp);
      if (b < 0x80) continue;
      std::string utf8;
      AppendUtf8(utf8, cp);
      t[utf8] = static_cast<uint8_t>(b);
    }
    return t;
  }();
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t length = 1;
    for (size_t n = 2; n <= 3 && length == 1; ++n) {
      auto found = table.find(bytes.substr(i, n));
      if (i + n <= bytes.size() && found != table.end()) {
        out += static_cast<char>(found->second);
        length = n;
      }
    }
    if (length == 1) out += bytes[i];
    i += length;
  }
  return out;
}

uint32_t Le(const std::string& rec, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(rec[at + i]);
  return v;
}

// The input's layout: a flags byte, a count of suffix digits and the digits,
// then the record, the plain list, the ANSI list and the caller's bytes,
// each as a 16-bit little-endian length and that many bytes; what is left
// are the sysop's keys, two bytes each (character code, then scan code).
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Counted() {
    size_t n = Byte();
    n |= static_cast<size_t>(Byte()) << 8;
    n = std::min(n, size - at);
    std::string bytes(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return bytes;
  }
};

char program[] = "dialroll";
char argument[8];
char* argv[] = {program, argument, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/dialroll_fuzz_flow_XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
  dir = pattern;
  mkdir(Host("text").c_str(), 0755);
  setenv("DIALROLL_DRIVE_T", dir.c_str(), 1);
  setenv("PCEXPRESS", "T:\\", 1);
  setenv("COMSPEC", "T:\\command.com", 1);
  // The chat's marker file and start screen lie in the current directory.
  FUZZ_CHECK(chdir(dir.c_str()) == 0, "chdir");
  std::atexit([] {
    Clear();
    rmdir(Host("text").c_str());
    rmdir(dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t flags = in.Byte();
  bool haveRecord = (flags & 0x03) != 0;
  bool local = flags & 0x04;
  bool hangUp = flags & 0x08;
  bool plainMissing = flags & 0x10, ansiMissing = flags & 0x20;
  bool wild = (flags & 0xC1) == 0xC1;
  bool utf8Keys = flags & 0x40;
  std::string suffix;
  for (int n = in.Byte() % 3; n > 0; --n) suffix += static_cast<char>('0' + in.Byte() % 10);
  std::string record = in.Counted();
  std::string plainList = in.Counted();
  std::string ansiList = in.Counted();
  std::string lineBytes = in.Counted();
  std::vector<uint16_t> keys;
  while (in.size - in.at >= 2 && keys.size() < 200) {
    uint16_t key = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
    uint8_t scan = key >> 8;
    // FFFFh is the keyboard's "no key": the decoder never hands it out.
    if (key == 0xFFFF) continue;
    // The chat and the shell take input of their own: only in a wild run.
    if (!wild && (key & 0xFF) == 0 && (scan == 0x3B || scan == 0x3F)) key = 0x3C00;
    keys.push_back(key);
  }
  if (plainMissing) plainList.clear();
  if (ansiMissing) ansiList.clear();
  if (utf8Keys) {
    SplitRandom r(data, size);
    std::string read = ReadAsTheLine(lineBytes, r);
    FUZZ_CHECK(read == ReadByTable(lineBytes), "UTF-8 keys %s read as %s, by the table %s",
               Printable(lineBytes).c_str(), Printable(read).c_str(),
               Printable(ReadByTable(lineBytes)).c_str());
    lineBytes = read;
  }

  Clear();
  // A local call: no speed in the record.
  for (size_t i = 345; local && i < 349 && i < record.size(); ++i) record[i] = '\0';
  if (haveRecord) PutFile("pcedoor.da" + suffix, record);
  if (!plainMissing) PutFile("dlroll.!sc", plainList);
  if (!ansiMissing) PutFile("dlroll.!ns", ansiList);
  PutFile("express.cf0", ConfigBytes("T:\\text\\"));
  PutFile("text/logoff.asc", "old plain screen\r\n");
  PutFile("text/logoff.ans", "old ANSI screen\r\n");

  FakeReset();
  for (char c : lineBytes) gFake.lineInput.push_back(static_cast<uint8_t>(c));
  gFake.keys.assign(keys.begin(), keys.end());
  gFake.carrierDropsWhenInputEnds = hangUp;
  std::snprintf(argument, sizeof argument, "%s", suffix.c_str());
  int code = FakeRun([] { RunAdder(2, argv); });

  // The door information.
  std::string full = haveRecord ? record.substr(0, kDoorInfoSize) : std::string();
  full.resize(kDoorInfoSize, '\0');
  uint32_t baud = Le(full, 345, 4);
  uint8_t port = static_cast<uint8_t>(static_cast<uint8_t>(full[344]) - (haveRecord ? 1 : 0));
  FUZZ_CHECK(gFake.lineOpened == (baud != 0), "line opened %d with Baud %u", gFake.lineOpened,
             baud);
  if (baud != 0)
    FUZZ_CHECK(gFake.openedPort == port, "port %d, record says %d", gFake.openedPort, port);
  FUZZ_CHECK(ComPort() == port && Baud() == baud && SecurityLevel() == Le(full, 179, 2) &&
                 ConfAccess() == Le(full, 181, 2) && Uploads() == Le(full, 187, 2) &&
                 Downloads() == Le(full, 189, 2) &&
                 static_cast<uint32_t>(UploadKBytes()) == Le(full, 211, 4) &&
                 static_cast<uint32_t>(DownloadKBytes()) == Le(full, 215, 4) &&
                 Ansi() == static_cast<uint8_t>(full[357]) && UserRecord() == Le(full, 358, 2),
             "the record's numbers read back otherwise");
  FUZZ_CHECK(View(UserName()) == full.substr(1, static_cast<uint8_t>(full[0])),
             "the user name reads back otherwise");
  std::string missing = "\x1b[5m\x1b[1m\x1b[31mT:\\PCEDOOR.DA" + suffix + " Not found!\x1b[0m\r\n";
  FUZZ_CHECK((gFake.direct.find(missing) != std::string::npos) == !haveRecord,
             "the missing record's line: %s", Printable(gFake.direct).c_str());

  std::string plainNow = FileBytes("dlroll.!sc"), ansiNow = FileBytes("dlroll.!ns");
  std::set<std::string> names = Names();
  names.erase("pcedoor.da" + suffix);
  // A chat that ends with the run (no carrier, or no more input) leaves its
  // marker file, as it should.
  if (wild && code != 0) names.erase("door" + suffix + ".txt");
  // The nodes' lock is made when the flow gets to it, and kept; the journal
  // of the append never stays.
  FUZZ_CHECK(code != 0 || names.count("dlroll.lck") == 1, "no lock file after an entry");
  names.erase("dlroll.lck");
  FUZZ_CHECK(names == (std::set<std::string>{"dlroll.!sc", "dlroll.!ns", "express.cf0", "text"}),
             "files in the home: %s", Joined(names).c_str());
  FUZZ_CHECK(Names("text") == (std::set<std::string>{"logoff.asc", "logoff.ans"}),
             "files beside the screens: %s", Joined(Names("text")).c_str());

  if (wild) {
    FUZZ_CHECK(code == 0 || code == 1 || code == kFakeStalled, "wild run ended with %d", code);
    if (code != 0) {
      FUZZ_CHECK(plainNow == plainList && ansiNow == ansiList, "exit %d, and a list changed",
                 code);
    } else {
      // One row each, the same entry in both: the ANSI row without its
      // colour codes is the plain row.
      std::string plainKept = RefAppend(plainList, ""), ansiKept = RefAppend(ansiList, "");
      plainKept.resize(plainKept.size() - 2);
      ansiKept.resize(ansiKept.size() - 2);
      FUZZ_CHECK(plainNow.size() == plainKept.size() + 81 &&
                     plainNow.compare(0, plainKept.size(), plainKept) == 0 &&
                     ansiNow.size() == ansiKept.size() + 120 &&
                     ansiNow.compare(0, ansiKept.size(), ansiKept) == 0,
                 "the lists did not gain one row each");
      FUZZ_CHECK(WithoutCodes(ansiNow.substr(ansiKept.size())) == plainNow.substr(plainKept.size()),
                 "the two rows differ");
    }
    return 0;
  }

  // What the polls hand the flow, in order.
  std::vector<int> events;
  bool remote = baud != 0;
  if (remote) {
    for (char c : lineBytes) events.push_back(static_cast<uint8_t>(c));
    // With the hang-up, the poll that takes the last byte sees no carrier.
    if (hangUp && !events.empty()) events.pop_back();
    // A caller's FFh is "no byte": the field never sees it, so it neither
    // ends nor counts in an escape sequence it comes in.
    std::erase(events, 0xFF);
  }
  size_t callerEvents = events.size();
  // A poll that finds no byte on the line looks at the keyboard: with the
  // hang-up and nothing on the line, the first poll still serves a
  // sysop's key before it sees the carrier gone.
  if (remote && hangUp && lineBytes.empty() && !keys.empty() && (keys[0] & 0xFF) == 0)
    events.push_back(kExtended | keys[0] >> 8);
  if (!remote || !hangUp) {
    for (uint16_t key : keys) {
      uint8_t ch = key & 0xFF, scan = key >> 8;
      if (ch == 0) {
        events.push_back(kExtended | scan);
      } else if (scan != 0xFF) {
        events.push_back(ch);
      }  // a character with scan code FFh is dropped
    }
  }
  Expected e = RefFlow(events, callerEvents, remote && hangUp,
                       static_cast<int16_t>(Le(full, 355, 2)));
  FUZZ_CHECK(TimeLeft() == e.timeLeft, "time left %d, reference %d", TimeLeft(), e.timeLeft);
  FUZZ_CHECK(gStatusShown == (e.statusMode != 0), "status lines %d, reference %d",
             gStatusShown, e.statusMode);
  // Without its door information the door runs no sysop program: its
  // keyboard may then be the caller's.
  const int editorRuns = haveRecord ? e.editorRuns : 0;
  FUZZ_CHECK(static_cast<int>(gFake.programRuns.size()) == editorRuns,
             "%zu programs run, reference %d user editor runs", gFake.programRuns.size(),
             editorRuns);
  for (const ProgramRun& run : gFake.programRuns)
    FUZZ_CHECK(run.path == "T:\\usered.exe" && run.tail == std::to_string(Le(full, 358, 2)),
               "ran %s %s", run.path.c_str(), run.tail.c_str());
  static const int kCodes[] = {0, 1, kFakeStalled, 1};
  FUZZ_CHECK(code == kCodes[static_cast<int>(e.end)], "exit %d, reference ends %d", code,
             static_cast<int>(e.end));
  // The local screen shows what the caller got, whatever the blanked status
  // lines drew at its top: every row below them and the cursor are as the
  // echo alone leaves them. (Shown status lines take as many rows as their
  // fields need, and may scroll the screen, so they are left out.)
  // The carrier message goes out before the poll puts the cursor back, at
  // wherever a status-line drawing of that poll left it: that run is left
  // out too.
  bool echoOnly = !e.statusShown && e.end != End::CarrierLost;
  static ScreenModel echo;
  ScreenInit(echo);
  for (char c : gFake.direct) ScreenPutDirect(echo, static_cast<uint8_t>(c));
  ScreenPutBytes(echo, reinterpret_cast<const uint8_t*>(e.callerOutput.data()),
                 e.callerOutput.size());
  FUZZ_CHECK(!echoOnly || (gFake.screen.row == echo.row && gFake.screen.col == echo.col),
             "local cursor %d,%d, the echo's %d,%d", gFake.screen.row, gFake.screen.col,
             echo.row, echo.col);
  for (int r = 2; r < kScreenRows && echoOnly; ++r)
    FUZZ_CHECK(std::memcmp(gFake.screen.cells[r], echo.cells[r], sizeof echo.cells[r]) == 0,
               "local screen row %d differs from the echo's:\n  %s\n  %s", r,
               RowText(gFake.screen, r).c_str(), RowText(echo, r).c_str());
  if (remote)
    FUZZ_CHECK(gFake.lineOutput == e.callerOutput, "caller got\n  %s\nreference\n  %s",
               Printable(gFake.lineOutput, 600).c_str(), Printable(e.callerOutput, 600).c_str());
  else
    FUZZ_CHECK(gFake.lineOutput.empty(), "a local caller's line got bytes");

  if (e.end == End::Added) {
    std::string plainRow = PlainRow(e.fields), ansiRow = AnsiRow(e.fields);
    FUZZ_CHECK(plainNow == RefAppend(plainList, plainRow), "plain list %s",
               Printable(plainNow).c_str());
    FUZZ_CHECK(ansiNow == RefAppend(ansiList, ansiRow), "ANSI list %s", Printable(ansiNow).c_str());
    std::string plainScreen = FileBytes("text/logoff.asc");
    std::string head;
    for (const std::string& l : kPlainFrame) head += l + "\r\n";
    FUZZ_CHECK(plainScreen == head + RefScreenTail(plainList, plainRow, false),
               "plain screen %s", Printable(plainScreen, 600).c_str());
    std::string ansiScreen = FileBytes("text/logoff.ans");
    std::string ansiTail = RefScreenTail(ansiList, ansiRow, true);
    FUZZ_CHECK(ansiScreen.size() >= ansiTail.size() &&
                   ansiScreen.compare(ansiScreen.size() - ansiTail.size(), ansiTail.size(),
                                      ansiTail) == 0 &&
                   ansiScreen.compare(0, kTitle.size() + 2, kTitle + "\r\n") == 0,
               "ANSI screen %s", Printable(ansiScreen, 600).c_str());
  } else {
    FUZZ_CHECK(plainNow == plainList && ansiNow == ansiList, "a list changed without an entry");
    FUZZ_CHECK(FileBytes("text/logoff.asc") == "old plain screen\r\n" &&
                   FileBytes("text/logoff.ans") == "old ANSI screen\r\n",
               "a screen changed without an entry");
  }
  return 0;
}
