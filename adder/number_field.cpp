/*
 * Sorts the text of a number field into an internet address, a telephone number or plain text, and
 * writes an address back in one uniform form. The address reading comes first: it takes off a
 * scheme, splits host from port and checks each by its own grammar; only a text it refuses is
 * tried as a telephone number. The parsers work on views into the caller's text and keep no state
 * between calls; the host is copied once it has passed.
 */
#include "adder/list_store.h"

namespace {

// Plain ASCII ranges, so the locale plays no part and a byte above 127 belongs to no class.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// `text` is `lower` but for the case of its ASCII letters.
bool SameIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (Lower(text[i]) != lower[i]) return false;
  return true;
}

// A decimal number of 1 to `maxDigits` digits, no leading zero but for 0
// itself, at most `max`.
bool ReadDecimal(std::string_view text, size_t maxDigits, unsigned max, unsigned& value) {
  // The length limit also keeps the sum below from overflowing: five digits give at most 99999.
  if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text[0] == '0'))
    return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= max;
}

bool IsIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    // The first three parts must end at a dot; the fourth takes all that is left, so a fifth part
    // fails in ReadDecimal on its dot.
    size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned value;
    if (!ReadDecimal(text.substr(0, dot), 3, 255, value)) return false;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

// Labels of letters, digits and hyphens, at least two, the last with a
// letter in it.
bool IsDnsName(std::string_view text) {
  if (text.size() > 253) return false;
  size_t labels = 0;
  bool letterInLabel = false;
  size_t labelLength = 0;
  for (char c : text) {
    if (c == '.') {
      if (labelLength == 0) return false;
      ++labels;
      labelLength = 0;
      // Starts afresh with each label, so that after the loop it speaks of the last one alone.
      letterInLabel = false;
      continue;
    }
    if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
    if (++labelLength > 63) return false;
    letterInLabel |= IsLetter(c);
  }
  // A dot at the end leaves labelLength at 0 and is refused; `labels` counts the dots, so one
  // means two labels.
  return labelLength > 0 && labels >= 1 && letterInLabel;
}

// RFC 4291's text forms: eight groups of 1-4 hex digits, one "::" for a run
// of zero groups, the last two groups possibly as an IPv4 address.
bool IsIpv6(std::string_view text) {
  size_t groups = 0;
  bool gap = false;
  if (text.starts_with("::")) {
    gap = true;
    text.remove_prefix(2);
    if (text.empty()) return true;
  } else if (text.starts_with(":")) {
    return false;
  }
  while (!text.empty()) {
    size_t colon = text.find(':');
    std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!IsIpv4(group)) return false;
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4) return false;
    for (char c : group)
      if (!IsHex(c)) return false;
    ++groups;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    // The colon that ended the group is gone already, so another one here makes a "::", allowed
    // once.
    if (text.starts_with(":")) {
      if (gap) return false;
      gap = true;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return false;  // a lone ':' at the end
    }
  }
  // A gap stands for at least one group, so at most seven may be written beside it.
  return gap ? groups < 8 : groups == 8;
}

bool ReadScheme(std::string_view& text, BoardAddress& address) {
  struct Scheme {
    std::string_view prefix;
    BoardProtocol protocol;
    uint16_t port;
  };
  static constexpr Scheme kSchemes[] = {{"telnet://", BoardProtocol::Telnet, 23},
                                        {"ssh://", BoardProtocol::Ssh, 22},
                                        {"rlogin://", BoardProtocol::Rlogin, 513}};
  for (const Scheme& s : kSchemes) {
    if (SameIgnoringCase(text.substr(0, s.prefix.size()), s.prefix)) {
      text.remove_prefix(s.prefix.size());
      address.protocol = s.protocol;
      address.port = s.port;
      return true;
    }
  }
  return text.find("://") == std::string_view::npos;
}

bool ReadAddress(std::string_view text, BoardAddress& address) {
  address = BoardAddress{};
  if (!ReadScheme(text, address)) return false;
  std::string_view host, port;
  // Tells "host:" with an empty port, which is refused, from a host with no port at all.
  bool portGiven = false;
  if (text.starts_with("[")) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
      portGiven = true;
    }
    if (!IsIpv6(host)) return false;
  } else {
    size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = text.substr(colon + 1);
      portGiven = true;
    }
    // An IPv6 address without brackets ends up here cut at its first colon, and neither check
    // takes what is left.
    if (!IsIpv4(host) && !IsDnsName(host)) return false;
  }
  if (portGiven) {
    unsigned value;
    // ReadDecimal lets a single 0 through, so port 0 is refused here.
    if (!ReadDecimal(port, 5, 65535, value) || value == 0) return false;
    address.port = static_cast<uint16_t>(value);
  }
  address.host = Lowered(host);
  return true;
}

// Gathers the digits and skips the separators: "555-0199" gives "5550199". On failure `digits` is
// left empty, whether a foreign character or too few digits caused it.
bool ReadPhone(std::string_view text, std::string& digits) {
  digits.clear();
  for (char c : text) {
    if (IsDigit(c)) {
      digits += c;
    } else if (std::string_view(" +-()/.").find(c) == std::string_view::npos) {
      digits.clear();
      return false;
    }
  }
  if (digits.size() >= 5) return true;
  digits.clear();
  return false;
}

constexpr size_t kPortDigits = 5;

// The port in decimal into `out` (room for kPortDigits); gives its length.
size_t PortDigits(uint16_t port, char* out) {
  char reversed[kPortDigits];
  size_t count = 0;
  // Digits come out lowest first, 513 as 3, 1, 5, and are turned round below. The body runs at
  // least once, so 0 still gives one digit.
  do {
    reversed[count++] = static_cast<char>('0' + port % 10);
    port = static_cast<uint16_t>(port / 10);
  } while (port != 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

NumberField ReadNumberField(std::string_view field) {
  NumberField read;
  if (ReadAddress(field, read.address)) {
    read.kind = NumberKind::Address;
  } else if (ReadPhone(field, read.digits)) {
    read.kind = NumberKind::Phone;
    // A refused address may have left its scheme's protocol and port behind, so the defaults are
    // put back.
    read.address = BoardAddress{};
  } else {
    read.address = BoardAddress{};
  }
  return read;
}

std::string_view ProtocolName(BoardProtocol protocol) {
  switch (protocol) {
    case BoardProtocol::Ssh: return "ssh";
    case BoardProtocol::Rlogin: return "rlogin";
    case BoardProtocol::Telnet: break;
  }
  return "telnet";
}

void AddressTextInto(const BoardAddress& address, std::string& text) {
  // Of the hosts ReadAddress accepts, only an IPv6 one holds a colon; its brackets were dropped
  // there and are needed again before the port.
  bool v6 = address.host.find(':') != std::string::npos;
  char port[kPortDigits];
  size_t portLength = PortDigits(address.port, port);
  text.assign(ProtocolName(address.protocol));
  text.append("://");
  if (v6) text += '[';
  text.append(address.host);
  if (v6) text += ']';
  text += ':';
  text.append(port, portLength);
}

std::string AddressText(const BoardAddress& address) {
  std::string text;
  AddressTextInto(address, text);
  return text;
}
