// The DOOR32.SYS reader of dialroll-door32.
//
// The input is a drop file. Checked:
// - the same file with CR LF line ends and with trailing blanks reads the
//   same (the same verdict, line at fault and fields);
// - a reference that splits the text into lines and reads each number with
//   the standard library gives the same verdict, line at fault and fields;
// - the record made from a good file holds the name (its first 30 bytes),
//   port 1, a speed that is never zero (no drop file makes a local call),
//   each number within its field, and zero in every byte no field covers;
// - for every kind of comm handle and standard input and every host, the
//   line chosen is the one a reference of the hosts' rules (written out
//   one by one) gives, with the same rule, and one the door's own parser
//   takes.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "door32/door32_drop.h"
#include "fuzz_support.h"
#include "platform/wire/line_name.h"

namespace {

struct Verdict {
  bool ok;
  int badLine;
  Door32Drop drop;
};

Verdict Read(const std::string& text) {
  Verdict v;
  std::string why;
  v.ok = ParseDoor32(text, v.drop, v.badLine, why);
  FUZZ_CHECK(v.ok || !why.empty(), "no reason given");
  return v;
}

bool Same(const Verdict& a, const Verdict& b) {
  if (a.ok != b.ok || a.badLine != b.badLine) return false;
  if (!a.ok) return true;
  const Door32Drop &x = a.drop, &y = b.drop;
  return x.comm == y.comm && x.handle == y.handle && x.baud == y.baud && x.name == y.name &&
         x.securityLevel == y.securityLevel && x.minutesLeft == y.minutesLeft &&
         x.ansi == y.ansi && x.emulation == y.emulation && x.userRecord == y.userRecord && x.node == y.node;
}

std::string Rewritten(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += end;
    else out += c;
  }
  return out;
}

// The reference reader.
std::string Trimmed(std::string line, bool front) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.pop_back();
  if (front) {
    size_t first = line.find_first_not_of(" \t");
    line = first == std::string::npos ? "" : line.substr(first);
  }
  return line;
}

// The emulation words, compared letter by letter in upper case.
bool Word(const std::string& line, long long& out) {
  std::string t = Trimmed(line, true);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* words[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
  for (int i = 0; i < 4; ++i)
    if (t == words[i]) {
      out = i;
      return true;
    }
  return false;
}

bool Number(const std::string& line, long long& out) {
  std::string t = Trimmed(line, true);
  std::string digits = t.starts_with('-') ? t.substr(1) : t;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Digits past any field's range: the value is only known to be large.
  size_t significant = digits.find_first_not_of('0');
  if (significant != std::string::npos && digits.size() - significant > 13) {
    out = t.starts_with('-') ? -(1LL << 40) : 1LL << 40;
    return true;
  }
  long long n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  n = std::min(n, 1LL << 40);
  out = t.starts_with('-') ? -n : n;
  return true;
}

Verdict ByReference(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size() && lines.size() < 11) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(Trimmed(text.substr(at, end - at), false));
    at = end + 1;
  }
  Verdict v{false, 0, {}};
  if (lines.size() < 11) return v;
  long long n[12] = {};
  for (int line : {1, 2, 3, 5, 8, 9, 10, 11}) {
    if (line == 10 && Word(lines[9], n[10])) continue;
    if (!Number(lines[line - 1], n[line]) || (line == 1 && (n[1] < 0 || n[1] > 2)) ||
        (line == 11 && (n[11] < 1 || n[11] > 65535))) {
      v.badLine = line;
      return v;
    }
  }
  v.ok = true;
  v.drop.comm = static_cast<Door32Comm>(n[1]);
  v.drop.handle = n[2];
  v.drop.baud = n[3];
  v.drop.userRecord = n[5];
  v.drop.securityLevel = n[8];
  v.drop.minutesLeft = n[9];
  v.drop.emulation = n[10];
  v.drop.ansi = n[10] >= 1;
  v.drop.node = n[11];
  v.drop.name = lines[6].empty() ? lines[5] : lines[6];
  return v;
}

long long WordAt(const DoorInfo& info, int at) { return info.raw[at] | info.raw[at + 1] << 8; }

void CheckRecord(const Door32Drop& drop) {
  DoorInfo info = DoorInfoFromDrop(drop);
  size_t length = info.raw[door_field::UserName];
  FUZZ_CHECK(length == std::min<size_t>(drop.name.size(), 30), "name length %zu", length);
  FUZZ_CHECK(std::string(reinterpret_cast<const char*>(info.raw + 1), length) ==
                 drop.name.substr(0, length),
             "name bytes");
  FUZZ_CHECK(info.raw[door_field::ComPort] == 1, "port %d", info.raw[door_field::ComPort]);
  long long baud = 0;
  for (int i = 3; i >= 0; --i) baud = baud << 8 | info.raw[door_field::Baud + i];
  FUZZ_CHECK(baud == (drop.baud <= 0 ? 38400 : std::min(drop.baud, 0xFFFFFFFFLL)), "baud %lld",
             baud);
  FUZZ_CHECK(WordAt(info, door_field::SecurityLevel) ==
                 std::clamp(drop.securityLevel, 0LL, 65535LL),
             "security level");
  FUZZ_CHECK(static_cast<int16_t>(WordAt(info, door_field::TimeLeft)) ==
                 std::clamp(drop.minutesLeft, -32768LL, 32767LL),
             "minutes left");
  FUZZ_CHECK(WordAt(info, door_field::UserRecord) == std::clamp(drop.userRecord, 0LL, 65535LL),
             "user record");
  FUZZ_CHECK(info.raw[door_field::Ansi] == (drop.ansi ? 1 : 0), "ANSI flag");
  // Bytes of no field given are zero.
  std::vector<bool> given(kDoorInfoSize, false);
  for (size_t i = 0; i <= length; ++i) given[door_field::UserName + i] = true;
  for (int at : {door_field::SecurityLevel, door_field::TimeLeft, door_field::UserRecord})
    given[at] = given[at + 1] = true;
  for (int i = 0; i < 4; ++i) given[door_field::Baud + i] = true;
  given[door_field::ComPort] = given[door_field::Ansi] = true;
  for (int i = 0; i < kDoorInfoSize; ++i)
    FUZZ_CHECK(given[i] || info.raw[i] == 0, "byte %d is %d", i, info.raw[i]);
}

// The hosts' rules written out one by one, in order: each rule that
// applies takes a handle of its kind; a handle that is open as nothing a
// line can be stops the choice once any rule would have taken the handle.
// Standard input, a terminal or a socket, comes last.
struct Expected {
  bool ok;
  std::string line;
  Door32Rule rule;
};

Expected ByRules(const Door32Drop& drop, const Door32Facts& f) {
  using F = Door32Fd;
  bool number = drop.handle >= 0 && drop.handle <= kLargestLineFd;
  F handle = number ? f.handle : F::NotOpen;
  std::string h = std::to_string(drop.handle);
  bool telnet = drop.comm == Door32Comm::Telnet;
  bool serial = drop.comm == Door32Comm::Serial;
  bool rule2 = f.synchronet && telnet;
  bool rule3 = f.wwiv && f.stdinKind != F::Terminal;
  bool rule4Telnet = telnet && !f.synchronet && !f.handleIsStdin;
  if (rule2 && handle == F::Socket) return {true, "fd:" + h, Door32Rule::SynchronetSocket};
  if (rule3 && handle == F::Socket)
    return {true, "telnet-passive:fd:" + h, Door32Rule::WwivSocket};
  if (rule4Telnet && handle == F::Socket)
    return {true, "telnet-passive:fd:" + h, Door32Rule::TelnetSocket};
  if (serial && handle == F::Terminal) return {true, "fd:" + h, Door32Rule::SerialTerminal};
  if ((rule2 || rule3 || rule4Telnet || serial) && handle == F::Other)
    return {false, "", Door32Rule::StandardInput};
  if (f.stdinKind == F::Terminal || f.stdinKind == F::Socket)
    return {true, "fd:0", Door32Rule::StandardInput};
  return {false, "", Door32Rule::StandardInput};
}

void CheckLine(const Door32Drop& drop, SplitRandom& r) {
  Door32Facts facts;
  facts.handle = static_cast<Door32Fd>(r.Below(4));
  facts.stdinKind = static_cast<Door32Fd>(r.Below(4));
  facts.handleIsStdin = r.Below(4) == 0 && facts.handle != Door32Fd::NotOpen;
  if (drop.handle == 0) {  // standard input itself
    facts.handle = facts.stdinKind;
    facts.handleIsStdin = facts.stdinKind != Door32Fd::NotOpen;
  }
  facts.synchronet = r.Below(2);
  facts.wwiv = r.Below(2);
  const char* fromEnvironment = r.Below(4) == 0 ? "auto:telnet:fd:0" : nullptr;
  std::string line, why;
  Door32Rule rule = Door32Rule::Argument;
  bool ok = ChooseDoor32Line(drop, nullptr, fromEnvironment, facts, line, rule, why);
  Expected expected = fromEnvironment != nullptr
                          ? Expected{true, fromEnvironment, Door32Rule::Environment}
                          : ByRules(drop, facts);
  FUZZ_CHECK(ok == expected.ok, "line chosen: %d, reference %d (%s)", ok, expected.ok,
             why.c_str());
  FUZZ_CHECK(ok || !why.empty(), "no reason given");
  if (!ok) return;
  FUZZ_CHECK(line == expected.line && rule == expected.rule, "line %s rule %d, reference %s %d",
             line.c_str(), static_cast<int>(rule), expected.line.c_str(),
             static_cast<int>(expected.rule));
  LineName parsed;
  FUZZ_CHECK(ParseLineName(line, parsed, why), "line %s: %s", line.c_str(), why.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  SplitRandom r(data, size);
  Verdict plain = Read(text);
  FUZZ_CHECK(Same(plain, Read(Rewritten(text, "\r\n"))), "CR LF differs");
  FUZZ_CHECK(Same(plain, Read(Rewritten(text, " \t\n"))), "trailing blanks differ");
  Verdict expected = ByReference(text);
  FUZZ_CHECK(Same(plain, expected), "verdict %d line %d, reference %d line %d", plain.ok,
             plain.badLine, expected.ok, expected.badLine);
  if (!plain.ok) return 0;
  CheckRecord(plain.drop);
  CheckLine(plain.drop, r);
  return 0;
}
