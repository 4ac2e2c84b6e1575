#pragma once
// What the Linux device files share among themselves.
#include <csignal>
#include <cstdint>

// --- Process (linux_process.cpp) ---------------------------------------------
// Writes "dialroll: " and the message to standard error.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The read end of the pipe that the signal handlers write to.
int SignalWakeFd();
// Remembers the terminal settings of `fd` so that they are given back at
// exit, however the door ends; then the caller may change them.
void KeepTerminalSettings(int fd);
// Gives back the settings kept for `fd` now (and forgets them).
void RestoreTerminalSettings(int fd);
void RestoreAllTerminals();
// Milliseconds on a monotonic clock.
int64_t MonotonicMs();

// --- Clock (linux_clock.cpp) --------------------------------------------------
// Milliseconds until the local clock's next minute begins (at least 1).
int MsToNextMinute();

// --- Caller's line (linux_line.cpp) -------------------------------------------
int LineFd();            // -1 when no line is open
bool LineInputBuffered();
void LineFlushOutput();
bool LineIsConsole();    // the line is the door's stdin or stdout
void LineNoteWaitSaw(short revents);  // what the wait's poll saw of the line
void LineForgetWaitSaw();             // that is out of date now

// --- Console (linux_console.cpp) ----------------------------------------------
void ConsoleFlush();
int KeyboardFd();                   // -1 when there is no (more) keyboard
bool KeyboardHasKeys();
void KeyboardNoteWaitSaw(short revents);  // what the wait's poll saw of it
void KeyboardForgetWaitSaw();             // that is out of date now
int KeyboardEscapeWaitMs();          // -1 unless an ESC is being told apart
void ConsoleDetachFromLine();        // the line took stdin or stdout
void ConsoleReleaseTerminal();       // before a program runs
void ConsoleRetakeTerminal();        // after it
bool ConsoleDrawsOnTerminal();
void ConsoleAtExit();
void ConsoleInit();                  // at start: keyboard raw, screen mode
// Writes all of `bytes` to `fd`, retrying short writes; false on failure.
bool WriteAll(int fd, const char* bytes, size_t n);

// --- Programs the sysop runs (linux_console.cpp, for linux_programs.cpp) ----
// One character of a program's text at the screen's cursor, shown as its
// CP437 glyph even where the byte is a control code of the console driver.
void ConsoleShowGlyph(uint8_t ch);
