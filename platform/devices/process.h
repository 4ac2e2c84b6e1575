#pragma once
// What every device of the process uses: diagnostics, and the terminal
// settings (tcgetattr) and descriptor flags (F_GETFL) that are given back
// at the end, however the door ends.
#include <string_view>

// Writes "dialroll: " and the message to standard error, and keeps the
// line (the last few of them) to be said again at the end. Until the
// diagnostics' place is known (DiagnosticsGoTo) the lines are held.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool HasDiagnostics();
// Writes the kept lines to standard error again, in order (not when they
// go to the system log).
void RepeatDiagnostics();
// Where the diagnostics go, once it is known; what was held goes there
// now. Standard error may be the caller's line (WWIV's stdio chain gives a
// door the caller's pseudo-terminal as standard error too), which the door
// knows only once the line is open: diagnostics never reach the caller,
// and go to the system log (syslog, ident dialroll, facility user)
// instead. The first call decides; later ones change nothing.
void DiagnosticsGoTo(bool systemLog);
// The direct screen writer's text where the local screen goes nowhere (the
// line took standard output): each line a diagnostic, without its colour
// codes and CR, unless a diagnostic already said it.
void DiagnoseScreenText(std::string_view text);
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
