// Diagnostics, and what the process gives back.
#include "platform/devices/process.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <syslog.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kKeptLines = 8;
// Room for a path of the longest the system allows, and the words around it.
constexpr size_t kLineSize = 4608;
char keptLines[kKeptLines][kLineSize];
int keptLineCount = 0;

// When all eight places are taken, the rows move up by one and the oldest line drops out, so the
// array stays in the order in which RepeatDiagnostics says the lines again.
void KeepLine(const char* line) {
  if (keptLineCount == kKeptLines) {
    std::memmove(keptLines[0], keptLines[1], sizeof keptLines - sizeof keptLines[0]);
    --keptLineCount;
  }
  std::snprintf(keptLines[keptLineCount++], kLineSize, "%s", line);
}

// Held until their place is known; more than this much held goes to
// standard error at once.
constexpr size_t kMostHeld = 64 * 1024;
enum class LogPlace { Held, StandardError, SystemLog };
LogPlace logPlace = LogPlace::Held;
std::string held;

// `line` ends with LF and starts with "dialroll: ", which the system log's
// ident stands for.
void Emit(const std::string& line) {
  if (logPlace == LogPlace::SystemLog) {
    static constexpr size_t kPrefix = sizeof "dialroll: " - 1;
    openlog("dialroll", LOG_PID, LOG_USER);
    // The precision leaves out the prefix and the closing LF: "dialroll: hi\n" is 13 bytes, less
    // 10 and 1 gives 2, so the log gets "hi".
    syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size() - kPrefix - 1),
           line.c_str() + kPrefix);
    return;
  }
  // A line that would take the held text past the limit goes straight to standard error, ahead of
  // what is still held.
  if (logPlace == LogPlace::Held && held.size() + line.size() <= kMostHeld) {
    held += line;
    return;
  }
  dprintf(STDERR_FILENO, "%s", line.c_str());
}

// Whether a kept diagnostic already holds `text`.
bool AlreadySaid(std::string_view text) {
  for (int i = 0; i < keptLineCount; ++i)
    if (std::string_view(keptLines[i]).find(text) != std::string_view::npos) return true;
  return false;
}

// One line of the screen's text as the log shows it: colour and cursor
// codes (ESC [ ... final byte) and CR taken out.
std::string PlainLine(std::string_view line) {
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // The scan stops on the final byte and the loop's own ++i steps over it: ESC [ 1 ; 3 1 m H i
      // gives "Hi". A sequence without a final byte takes the rest of the line with it.
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
      continue;
    }
    if (line[i] != '\r') plain.push_back(line[i]);
  }
  return plain;
}

constexpr int kMaxKept = 4;

struct KeptTerminal {
  int fd;
  termios settings;
};
KeptTerminal keptTerminals[kMaxKept];
// OnEnding in signals.cpp reads the table through GiveBackTerminals from a signal handler, hence
// the fixed array and this type of count.
volatile sig_atomic_t keptTerminalCount = 0;

struct KeptFlags {
  int fd;
  int flags;
};
KeptFlags keptFlags[kMaxKept];
volatile sig_atomic_t keptFlagsCount = 0;

}  // namespace

void Diagnose(const char* format, ...) {
  // The 16 bytes spared hold the prefix, the LF and the NUL, so even a message cut short keeps its
  // LF, which Emit and DiagnosticsGoTo count on.
  char text[kLineSize - 16];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char line[kLineSize];
  std::snprintf(line, sizeof line, "dialroll: %s\n", text);
  Emit(line);
  KeepLine(line);
}

void DiagnosticsGoTo(bool systemLog) {
  if (logPlace != LogPlace::Held) return;
  // Set before the loop: while the place was still Held, Emit would add the lines to `held` again.
  logPlace = systemLog ? LogPlace::SystemLog : LogPlace::StandardError;
  size_t start = 0;
  while (start < held.size()) {
    size_t end = held.find('\n', start);  // every held line ends with LF
    if (end == std::string::npos) end = held.size() - 1;
    Emit(held.substr(start, end - start + 1));
    start = end + 1;
  }
  held.clear();
}

void DiagnoseScreenText(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string plain = PlainLine(text.substr(start, end - start));
    start = end + 1;
    std::string_view said = plain;
    // The comparison ignores one closing full stop, so "Disk full." counts as said when "dialroll:
    // Disk full" is kept.
    if (!said.empty() && said.back() == '.') said.remove_suffix(1);
    if (said.empty() || AlreadySaid(said)) continue;
    SysopDiagnostic(plain);
  }
}

void SysopDiagnostic(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // An LF inside the text would otherwise make two log lines of one. Bytes from 0x80 up pass
    // unchanged, thanks to the unsigned cast.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  Diagnose("%s", line.c_str());
}

bool HasDiagnostics() { return keptLineCount > 0; }

void RepeatDiagnostics() {
  if (logPlace == LogPlace::SystemLog) return;
  for (int i = 0; i < keptLineCount; ++i) dprintf(STDERR_FILENO, "%s", keptLines[i]);
}

void KeepTerminalSettings(int fd) {
  if (keptTerminalCount >= kMaxKept) return;
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  keptTerminals[keptTerminalCount] = {fd, t};
  // Counted only once the slot is filled, so that a handler coming in between doesn't walk into an
  // unfilled entry.
  keptTerminalCount = keptTerminalCount + 1;
}

void RestoreTerminalSettings(int fd) {
  for (int i = 0; i < keptTerminalCount; ++i) {
    if (keptTerminals[i].fd != fd) continue;
    // TCSADRAIN lets output already written go out under the old settings first; GiveBackTerminals
    // uses TCSANOW and doesn't wait.
    tcsetattr(fd, TCSADRAIN, &keptTerminals[i].settings);
    // The last entry fills the gap, so the table stays dense but not in order.
    keptTerminals[i] = keptTerminals[keptTerminalCount - 1];
    keptTerminalCount = keptTerminalCount - 1;
    return;
  }
}

void KeepDescriptorFlags(int fd) {
  if (keptFlagsCount >= kMaxKept) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  keptFlags[keptFlagsCount] = {fd, flags};
  keptFlagsCount = keptFlagsCount + 1;
}

void GiveBackTerminals() {
  for (int i = 0; i < keptTerminalCount; ++i)
    tcsetattr(keptTerminals[i].fd, TCSANOW, &keptTerminals[i].settings);
  for (int i = 0; i < keptFlagsCount; ++i) fcntl(keptFlags[i].fd, F_SETFL, keptFlags[i].flags);
}
