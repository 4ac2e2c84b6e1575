// The sysop's log of platform.h for a tool that runs without the door's
// devices (in dialroll-list's words, the one tool whose recovery speaks);
// the clock and the pause that the nodes' lock and its recovery
// need come from the devices' clock (dialroll_clock).
#include "platform/host/program_usage.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

// The tool's own diagnostics go to standard error, one line each.
void SysopDiagnostic(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  ToolDiagnostic("dialroll-list", line);
}
