#pragma once
// The names of a caller's line, as DIALROLL_COM<n> gives them: a terminal
// device path, `fd:N`, `tcp:HOST:PORT` (HOST a name, an IPv4 address or an
// IPv6 address in brackets), `unix:PATH`, each after any of the modifiers
// `telnet:` or `telnet-passive:` (one of the two), `utf8:` or `auto:` (one
// of the two), in any order, each at most once.
#include <string>
#include <string_view>

// The largest descriptor number `fd:N` takes (the kernel's own limit).
constexpr long kLargestLineFd = 1 << 20;

enum class LineForm { Device, Inherited, Tcp, Unix };

struct LineName {
  LineForm form = LineForm::Device;
  bool telnet = false;         // the line speaks telnet (either modifier)
  bool telnetPassive = false;  // ... with the options already in force, no offer
  bool utf8 = false;           // the caller's terminal shows and sends UTF-8
  bool probeCharset = false;   // `auto:`: ask the terminal whether it does
  std::string path;  // Device, Unix
  int fd = -1;       // Inherited
  std::string host;  // Tcp: without the brackets of an IPv6 address
  std::string port;  // Tcp: decimal, 1 to 65535
};

// Parses `text`; on a name of none of the forms gives false and sets `why`.
bool ParseLineName(std::string_view text, LineName& out, std::string& why);

// The forms, for a diagnostic about a value of none of them.
extern const char kLineForms[];
