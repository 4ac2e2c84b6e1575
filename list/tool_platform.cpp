// The platform services that the nodes' lock and its recovery need, for a tool
// that runs without the door's devices: the clock for its time-out and the
// sleep between its looks.
#include "list/list_report.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/program_usage.h"
#include "platform/host/short_sleep.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

int64_t MonotonicMs() { return MonotonicClockMs(); }

void PauseMs(int ms) { SleepMs(ms); }

// The tool's own diagnostics go to standard error, one line each.
void SysopDiagnostic(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  ToolDiagnostic(kListProgram, line);
}
