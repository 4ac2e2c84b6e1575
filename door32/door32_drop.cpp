/*
 * Turns the text of a drop file into the door information record and picks the line on which the
 * door reaches its caller. ParseDoor32 checks the text into a Door32Drop; from that,
 * DoorInfoFromDrop fills the raw record, and ChooseDoor32Line, given facts about the host, names
 * the line. WriteDoorInfoFile then puts the record under the name the door looks for. Nothing is
 * kept between calls, and a refused drop file, line or write gives false with a reason for the
 * sysop.
 */
#include "door32/door32_drop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "door/home_files.h"
#include "platform/files/dos_files.h"
#include "platform/files/whole_file.h"
#include "platform/wire/line_name.h"

namespace {

// Taking the CR off here lets files with CR LF and with bare LF line ends read alike, and makes a
// line of blanks count as empty.
std::string_view TrimTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' ||
                           line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

// The pieces are views into `text`, which must outlive them. Reading stops after kDoor32Lines
// lines, so whatever follows them is ignored, and a final line end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < kDoor32Lines) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    lines.push_back(TrimTrailingBlanks(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// An optional minus and decimal digits, blanks around them allowed. Values
// past any field's range are held at a bound that is past it too.
bool ParseInteger(std::string_view text, long long& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Catches an empty line and a lone minus, which would otherwise pass as 0.
  if (text.empty()) return false;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // The bound is applied at every digit, so n * 10 can't overflow however long the digits run.
    n = std::min(n * 10 + (c - '0'), 1LL << 40);
  }
  out = negative ? -n : n;
  return true;
}

struct NumberLine {
  int line;
  const char* what;
  long long Door32Drop::*field;
};

constexpr NumberLine kNumbers[] = {
    {2, "the comm handle", &Door32Drop::handle},
    {3, "the baud rate", &Door32Drop::baud},
    {5, "the user record number", &Door32Drop::userRecord},
    {8, "the security level", &Door32Drop::securityLevel},
    {9, "the minutes left", &Door32Drop::minutesLeft},
    {10, "the emulation", &Door32Drop::emulation},
    {11, "the node number", &Door32Drop::node},
};

// Stores a 16-bit field low byte first, held to the range the caller gives. A negative value goes
// in as two's complement: -5 becomes FFFBh, stored as FBh, FFh.
void PutWord(DoorInfo& info, int at, long long value, long long low, long long high) {
  uint16_t bits = static_cast<uint16_t>(std::clamp(value, low, high));
  info.raw[at] = static_cast<uint8_t>(bits & 0xFF);
  info.raw[at + 1] = static_cast<uint8_t>(bits >> 8);
}

// PollInput reads the caller's line only when the baud rate isn't 0, so a remote call must have
// some other rate.
constexpr long long kRemoteBaudWhenZero = 38400;

// The emulation as a word, in any case: ASCII, ANSI, AVATAR or RIP.
bool ParseEmulationWord(std::string_view text, long long& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  constexpr std::string_view kWords[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
  // The word's place in the table is its emulation number, so the order matters: "ansi" gives 1,
  // as the digit 1 would.
  for (size_t i = 0; i < std::size(kWords); ++i) {
    if (text.size() != kWords[i].size()) continue;
    bool same = true;
    for (size_t k = 0; k < text.size() && same; ++k)
      same = (text[k] & ~0x20) == kWords[i][k];
    if (same) {
      out = static_cast<long long>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

// On failure `out` may be partly filled and must not be used. badLine stays 0 when the file as a
// whole is too short, and otherwise names the line at fault.
bool ParseDoor32(std::string_view text, Door32Drop& out, int& badLine,
                 std::string& why) {
  out = Door32Drop{};
  std::vector<std::string_view> lines = SplitLines(text);
  badLine = 0;
  if (lines.size() < kDoor32Lines) {
    why = "has " + std::to_string(lines.size()) + " lines, " +
          std::to_string(kDoor32Lines) + " are needed";
    return false;
  }
  auto at = [&](int line) { return lines[static_cast<size_t>(line - 1)]; };
  long long comm = 0;
  if (!ParseInteger(at(1), comm) || comm < 0 || comm > 2) {
    badLine = 1;
    why = "the comm type is not 0 (local), 1 (serial) or 2 (telnet)";
    return false;
  }
  out.comm = static_cast<Door32Comm>(comm);
  for (const NumberLine& n : kNumbers) {
    // The word is tried first; a line that is no known word is still read as a number.
    if (n.line == 10 && ParseEmulationWord(at(10), out.emulation)) continue;
    if (!ParseInteger(at(n.line), out.*n.field)) {
      badLine = n.line;
      why = std::string(n.what) + " is not a number";
      if (n.line == 10) why += " nor ASCII, ANSI, AVATAR or RIP";
      return false;
    }
  }
  if (out.node < 1 || out.node > kLargestNode) {
    badLine = 11;
    why = "the node number is not 1 to " + std::to_string(kLargestNode);
    return false;
  }
  out.ansi = out.emulation >= 1;
  out.name = std::string(at(7).empty() ? at(6) : at(7));
  return true;
}

// Rounds down on both sides of zero: 119 seconds give 1 minute, -1 gives -1 and -61 gives -2.
// Plain division would turn a call overdrawn by a few seconds into 0 minutes.
long long MinutesFromSeconds(long long seconds) {
  return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

DoorInfo DoorInfoFromDrop(const Door32Drop& drop) {
  DoorInfo info = {};
  // The name is a length byte followed by at most 30 bytes; a longer one is cut.
  size_t nameLength = std::min<size_t>(drop.name.size(), 30);
  info.raw[door_field::UserName] = static_cast<uint8_t>(nameLength);
  std::memcpy(info.raw + door_field::UserName + 1, drop.name.data(), nameLength);
  PutWord(info, door_field::SecurityLevel, drop.securityLevel, 0, 65535);
  PutWord(info, door_field::TimeLeft, drop.minutesLeft, -32768, 32767);
  PutWord(info, door_field::UserRecord, drop.userRecord, 0, 65535);
  info.raw[door_field::Ansi] = drop.ansi ? 1 : 0;
  info.raw[door_field::ComPort] = 1;
  // Never a local call (baud 0): a drop file always names a remote caller.
  long long baud = std::clamp(drop.baud, 0LL, 0xFFFFFFFFLL);
  if (baud == 0) baud = kRemoteBaudWhenZero;
  for (int i = 0; i < 4; ++i)
    info.raw[door_field::Baud + i] = static_cast<uint8_t>(baud >> (8 * i));
  return info;
}

const char* Door32RuleText(Door32Rule rule) {
  switch (rule) {
    case Door32Rule::Argument:
      return "1. the LINE argument";
    case Door32Rule::Environment:
      return "1. DIALROLL_COM1, already set in the environment";
    case Door32Rule::SynchronetSocket:
      return "2. Synchronet (SBBSNODE set), comm type 2: the host's socket, telnet "
             "already taken off by the host, so the line is raw";
    case Door32Rule::WwivSocket:
      return "3. WWIV (WWIV_INSTANCE set), standard input no terminal: the comm "
             "handle is the caller's own telnet socket, already negotiated";
    case Door32Rule::TelnetSocket:
      return "4. comm type 2, the comm handle a socket other than standard input: "
             "the caller's own telnet socket, already negotiated";
    case Door32Rule::SerialTerminal:
      return "4. comm type 1, the comm handle a terminal";
    case Door32Rule::StandardInput:
      return "5. standard input is a terminal or a socket: the host put its caller "
             "there (a comm handle beside it is never read)";
  }
  return "";
}

namespace {

// A rule that takes the comm handle: whether it applies to this drop file
// and host, the kind of handle it takes and the line it makes of it.
struct HandleRule {
  bool applies;
  Door32Fd wanted;
  const char* prefix;
  Door32Rule rule;
};

}  // namespace

// A line given by argument or environment wins outright, then the rules that take the comm handle,
// then standard input. On failure `line` is empty and `why` says what was wrong.
bool ChooseDoor32Line(const Door32Drop& drop, const char* lineArgument,
                      const char* lineFromEnvironment, const Door32Facts& facts,
                      std::string& line, Door32Rule& rule, std::string& why) {
  line.clear();
  const char* given = lineArgument != nullptr ? lineArgument : lineFromEnvironment;
  if (given != nullptr) {
    rule = lineArgument != nullptr ? Door32Rule::Argument : Door32Rule::Environment;
    LineName parsed;
    // A given line that doesn't parse is an error, not a reason to try the other sources, so a
    // mistyped setting can't quietly put the door on another line.
    if (!ParseLineName(given, parsed, why)) {
      why += std::string("; the forms: ") + kLineForms;
      return false;
    }
    line = given;
    return true;
  }
  // Only a descriptor number can be a handle, whatever is open.
  bool descriptor = drop.handle >= 0 && drop.handle <= kLargestLineFd;
  Door32Fd handle = descriptor ? facts.handle : Door32Fd::NotOpen;
  bool telnet = drop.comm == Door32Comm::Telnet;
  // The order decides: the first rule that applies and finds the kind of handle it wants wins.
  // With comm type 2 and handle 5 a socket, Synchronet gives "fd:5", because the host handles
  // telnet itself; otherwise the line is "telnet-passive:fd:5".
  const HandleRule rules[] = {
      {facts.synchronet && telnet, Door32Fd::Socket, "fd:", Door32Rule::SynchronetSocket},
      {facts.wwiv && facts.stdinKind != Door32Fd::Terminal, Door32Fd::Socket,
       "telnet-passive:fd:", Door32Rule::WwivSocket},
      {telnet && !facts.synchronet && !facts.handleIsStdin, Door32Fd::Socket,
       "telnet-passive:fd:", Door32Rule::TelnetSocket},
      {drop.comm == Door32Comm::Serial, Door32Fd::Terminal, "fd:", Door32Rule::SerialTerminal},
  };
  bool anyApplies = false;
  for (const HandleRule& r : rules) {
    if (!r.applies) continue;
    anyApplies = true;
    if (handle == r.wanted) {
      rule = r.rule;
      line = r.prefix + std::to_string(drop.handle);
      return true;
    }
  }
  // A handle of no kind a line can be, where a rule would take it, is no
  // reason to look elsewhere.
  if (anyApplies && handle == Door32Fd::Other) {
    why = "comm handle " + std::to_string(drop.handle) +
          " is open but neither a terminal nor a connected socket";
    return false;
  }
  // Reached when no rule applies, or when the handle isn't open or is a terminal where a socket
  // was wanted. With comm type 2, handle -1 and a socket on standard input, the line is "fd:0".
  if (facts.stdinKind == Door32Fd::Terminal || facts.stdinKind == Door32Fd::Socket) {
    rule = Door32Rule::StandardInput;
    line = "fd:0";
    return true;
  }
  why = "comm handle " + std::to_string(drop.handle) +
        " is not an open terminal or socket, and neither is standard input";
  return false;
}

bool WriteDoorInfoFile(const CountedString& suffix, const DoorInfo& info,
                       HostFailure& failure) {
  WalkedName w;
  CountedString name = DoorInfoName(suffix);
  if (FileFailure err = WalkDosName(View(name), w); err != kDosOk) {
    std::string path = HostPathAsWritten(View(name));
    // A path not found means a directory is missing, so the message names the directory, cut off
    // before the last slash, instead of the file.
    failure.why = err == kDosPathNotFound
                      ? "the BBS home directory " + path.substr(0, path.rfind('/')) + " is missing"
                      : path + ": " + FailureReason(err);
    return false;
  }
  // The old record's permission bits, but always readable and writable by
  // the door's user: a record the door can't open for both is no record.
  return ReplaceWhole(w, info.raw, kDoorInfoSize, 0600, failure);
}
