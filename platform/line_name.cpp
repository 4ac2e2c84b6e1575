/*
 * Turns the text that names a line into a LineName. ParseLineName strips the modifiers first, then
 * tries the prefixes fd:, tcp: and unix: in turn, and takes what is left as a device path. The
 * helpers work on views into the caller's text, and the accepted parts are copied into the
 * result's strings.
 */
#include "platform/line_name.h"

namespace {

// Leaves `text` alone when the prefix is not there, so tests can be chained.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A decimal number from `min` to `max`, digits only.
bool ParseNumber(std::string_view text, long min, long max, long& out) {
  // Nine digits at most keep the number below a billion, which fits even a 32-bit long.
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
    // For [::1]:23 the bracket closes at index 4, so the host is ::1 and the port 23.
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
    // The split is at the last colon, so ::1:23 would leave ::1 as the host; without brackets that
    // is ambiguous and refused.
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

bool ParseLineName(std::string_view text, LineName& out, std::string& why) {
  out = LineName{};
  for (;;) {
    // Each modifier is taken once at most, so the loop ends; a repeat stays in `text`.
    if (!out.telnet && TakePrefix(text, "telnet:")) {
      out.telnet = true;
    } else if (!out.utf8 && TakePrefix(text, "utf8:")) {
      out.utf8 = true;
    } else {
      break;
    }
  }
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
  // Without this test, telnet:telnet:fd:3 would pass as a device path.
  if (text.starts_with("telnet:") || text.starts_with("utf8:")) {
    why = "a modifier is given twice";
    return false;
  }
  out.form = LineForm::Device;
  out.path = text;
  return true;
}
