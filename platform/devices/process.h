#pragma once
// What every device of the process uses: diagnostics, a monotonic clock,
// and the terminal settings and descriptor flags that are given back at the
// end, however the door ends.
#include <cstdint>

// Writes "dialroll: " and the message to standard error, and keeps the
// line (the last few of them) to be said again at the end.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool HasDiagnostics();
// Writes the kept lines to standard error again, in order.
void RepeatDiagnostics();
// MonotonicMs() is declared in platform/platform.h.
// How long a send waits for a reader that takes nothing (the caller's
// line, the local screen); what it does not take by then is dropped.
constexpr int kSendTimeoutMs = 5000;
// How long a lone ESC from a keyboard (the local one, a console's) waits
// for the rest of a sequence before it counts as the Escape key.
constexpr int kEscapeWaitMs = 30;

// Remembers the terminal settings of `fd` so that they are given back at
// exit, however the door ends; then the caller may change them.
void KeepTerminalSettings(int fd);
// Gives back the settings kept for `fd` now (and forgets them).
void RestoreTerminalSettings(int fd);
// Remembers the descriptor flags of `fd` (O_NONBLOCK on a descriptor that
// other processes share) so that they are given back at exit.
void KeepDescriptorFlags(int fd);
// Gives back every kept terminal setting and descriptor flag. Safe in a
// signal handler.
void GiveBackTerminals();
