#pragma once
// The names of a caller's line, as DIALROLL_COM<n> gives them: a terminal
// device path, `fd:N`, `tcp:HOST:PORT` (HOST a name, an IPv4 address or an
// IPv6 address in brackets), `unix:PATH`, each after none, one or both of
// the modifiers `telnet:` and `utf8:`, in either order.
#include <string>
#include <string_view>

// The largest descriptor number `fd:N` takes (the kernel's own limit).
constexpr long kLargestLineFd = 1 << 20;

enum class LineForm { Device, Inherited, Tcp, Unix };

struct LineName {
  LineForm form = LineForm::Device;
  bool telnet = false;
  bool utf8 = false;
  std::string path;  // Device, Unix
  int fd = -1;       // Inherited
  std::string host;  // Tcp: without the brackets of an IPv6 address
  std::string port;  // Tcp: decimal, 1 to 65535
};

// Parses `text`; on a name of none of the forms gives false and sets `why`.
bool ParseLineName(std::string_view text, LineName& out, std::string& why);
