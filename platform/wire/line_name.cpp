#include "platform/wire/line_name.h"

namespace {

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A decimal number from `min` to `max`, digits only.
bool ParseNumber(std::string_view text, long min, long max, long& out) {
  if (text.empty() || text.size() > 9) return false;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < min || n > max) return false;
  out = n;
  return true;
}

bool ParseTcp(std::string_view rest, LineName& out, std::string& why) {
  std::string_view host, port;
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") {
      why = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      why = "a TCP line is tcp:HOST:PORT";
      return false;
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) {
      why = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
  }
  long number = 0;
  if (host.empty()) {
    why = "the host is missing";
    return false;
  }
  if (!ParseNumber(port, 1, 65535, number)) {
    why = "the port is not a number from 1 to 65535";
    return false;
  }
  out.form = LineForm::Tcp;
  out.host = host;
  out.port = port;
  return true;
}

}  // namespace

const char kLineForms[] =
    "a terminal device path, fd:N, tcp:HOST:PORT or unix:PATH, each after "
    "telnet: or telnet-passive: and utf8: or auto: if wanted";

namespace {

// One modifier at the front: gives false when there is none. The two of a
// kind (telnet: and telnet-passive:, utf8: and auto:) say opposite things,
// so a second one of a kind, the same one again included, sets `twice`.
bool TakeModifier(std::string_view& text, LineName& out, bool seenKind[2], bool& twice) {
  struct Modifier {
    std::string_view prefix;
    int kind;
    bool LineName::*flag;
  };
  static constexpr Modifier kModifiers[] = {{"telnet:", 0, &LineName::telnet},
                                            {"telnet-passive:", 0, &LineName::telnetPassive},
                                            {"utf8:", 1, &LineName::utf8},
                                            {"auto:", 1, &LineName::probeCharset}};
  for (const Modifier& m : kModifiers) {
    if (!TakePrefix(text, m.prefix)) continue;
    if (seenKind[m.kind]) twice = true;
    seenKind[m.kind] = true;
    out.*m.flag = true;
    return true;
  }
  return false;
}

}  // namespace

bool ParseLineName(std::string_view text, LineName& out, std::string& why) {
  out = LineName{};
  bool seenKind[2] = {false, false};
  bool twice = false;
  while (TakeModifier(text, out, seenKind, twice)) {
  }
  if (twice) {
    why = "a modifier is given twice, or with its opposite (telnet: and telnet-passive:, "
          "utf8: and auto:)";
    return false;
  }
  if (out.telnetPassive) out.telnet = true;
  if (TakePrefix(text, "fd:")) {
    long n = 0;
    if (!ParseNumber(text, 0, kLargestLineFd, n)) {
      why = "fd: needs a descriptor number";
      return false;
    }
    out.form = LineForm::Inherited;
    out.fd = static_cast<int>(n);
    return true;
  }
  if (TakePrefix(text, "tcp:")) return ParseTcp(text, out, why);
  if (TakePrefix(text, "unix:")) {
    if (text.empty()) {
      why = "unix: needs a socket path";
      return false;
    }
    out.form = LineForm::Unix;
    out.path = text;
    return true;
  }
  if (text.empty()) {
    why = "no line named";
    return false;
  }
  // A device is a path: anything else (`fd0`, `com1`, `tcp/1.2.3.4`) is a
  // name of none of the forms, not a file to look for.
  if (!text.starts_with('/')) {
    why = "not a form of line";
    return false;
  }
  out.form = LineForm::Device;
  out.path = text;
  return true;
}
