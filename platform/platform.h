#pragma once
// The door's way to the machine: the caller's line, the local console, the
// clock, waiting, programs and the end of the run. These are the functions
// that the unit tests replace with a scripted fake at link time; the real
// ones live in platform/devices/, each section's in the file it names.
//
// Three things are called a console: the local console (the sysop's
// keyboard and screen on the door's own terminal, local_console.cpp), the
// attached consoles (dialroll-console's clients on the node's console
// socket, attached_consoles.cpp), and the console tool (dialroll-console,
// console/), which is no part of the door.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/key_codes.h"
#include "platform/wire/console_protocol.h"

// --- Start and end (lifecycle.cpp) -----------------------------------------

// Takes over the local console (the keyboard raw through tcsetattr, screen
// drawing), installs the signal handlers (sigaction) and the exit hooks.
// Called once, first thing in main().
void PlatformStart();

// Flushes what the caller and the screen are still owed (as far as the line
// allows), gives every terminal back as it was found, and ends the process.
[[noreturn]] void PlatformExit(int code);

// --- The sysop's log (process.cpp; a tool's own in platform/tools/tool_platform.cpp) --

// One line for the sysop's log: "dialroll: ", `text` and LF on standard
// error, where a service's log takes it; a control byte in `text` shows as
// '?', so that the line stays one line of text. It never reaches the caller.
void SysopDiagnostic(std::string_view text);

// --- The caller's line (serial port `port`, 0-based; line.cpp) -------------
// LineOpen and LineByteWaiting hand over to the local console and the
// sysop's side, and so are in lifecycle.cpp.

// Opens ahead each device that a DIALROLL_COM<n> variable names, while the
// door may still be root: a caller's line that only root may open is
// opened before root takes the home owner's identity (BecomeOwnerOf).
void LineOpenAhead();
// Opens the line for port `port` (once the door information is loaded),
// taking a device opened ahead of the same name; the other devices opened
// ahead are closed. A line that can't be opened is named on standard error
// and has no carrier.
void LineOpen(uint8_t port);
bool LineByteWaiting();
uint8_t LineReceiveByte();
// Queues one byte for the caller; queued bytes leave in large writes before
// every wait, before a program runs and at exit.
void LineSendByte(uint8_t byte);
// The same for a run of bytes.
void LineSendBytes(const uint8_t* bytes, size_t n);
bool LineCarrier();

// --- The signals that end a call (signals.cpp) -----------------------------

// True once SIGHUP or SIGTERM has come: the call counts as lost.
bool HangupSignalled();
// Its name ("SIGHUP", "SIGTERM"), for the sysop's log; "" while none came.
const char* HangupSignalName();

// --- The local console (local_console.cpp) ---------------------------------

// One byte through the console driver (colour and cursor codes act).
void ConsoleWriteChar(uint8_t byte);
// The same for a run of bytes, in order.
void ConsoleWriteChars(const uint8_t* bytes, size_t n);
// The direct screen writer: every byte but BEL, BS, LF and CR shows as its
// CP437 character. Gives false when the local screen could not take the text.
bool ConsoleWriteDirect(std::string_view text);
void ConsoleGetCursor(uint8_t& row, uint8_t& col);
void ConsoleSetCursor(uint8_t row, uint8_t col);
// True when the door's standard input or output is a socket: a network
// caller, not a sysop, sits there (socat, inetd and a socket unit give a
// program its connection so).
bool ConsoleIsSocket();
// True once the local keyboard has come to its end (a pipe or file read to
// its end, a terminal that went away) and every key it gave has been taken.
bool KeyboardEnded();

// --- The sysop's keys (sysop_side.cpp) -------------------------------------
// One keyboard buffer: the local keyboard's keys, then the attached
// consoles'.

// PC key codes (platform/terminal/key_codes.h); kNoKey when the keyboard
// buffer is empty.
uint16_t KeyPeek();
uint16_t KeyTake();

// --- The clock (clock.cpp) -------------------------------------------------

struct DosTime {
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint16_t Hundredths;
};
DosTime ClockRead();
// Milliseconds on a clock that only goes forward (CLOCK_MONOTONIC), for
// time-outs.
int64_t MonotonicMs();
// Sleeps about `ms` milliseconds (nanosleep); a signal may end the sleep
// sooner.
void PauseMs(int ms);

// --- A caller who says nothing (DIALROLL_IDLE_MINUTES; idle_limit.cpp) -----

// What the idle limit asks of the door at this poll: nothing; the bell, once
// a minute of silence is left (once for each silence); or the end, once no
// key has come for the limit's minutes. A key is any byte of the caller's
// that reaches the door's input (telnet's own commands are none), any key
// of the local keyboard or an attached console, and the end of a sysop's
// program (while one runs, the count waits); the silence is counted from
// the door's start. The wait's sleep ends at the next step by itself.
enum class IdleStep : uint8_t { None, Bell, End };
IdleStep IdleLimitStep();
// The limit in minutes (1 to 1440); 0 when there is none.
int IdleLimitMinutes();

// --- Waiting (wait.cpp) ----------------------------------------------------

// Sleeps (epoll_wait, or poll) after a poll that found nothing: until the
// line or the keyboard has a byte, the line hangs up, a signal comes or the
// clock's next minute begins, and at most a quarter of a second on a line
// that can't report its hang-up (CLOCAL). Sends queued output first.
void WaitForInput();
// Sends now what the caller and the local screen are still owed (as far as
// the line takes it), as a wait would before it sleeps.
void FlushOutput();

// --- The attached consoles (on the console socket; attached_consoles.cpp) --
// Their functions begin with `Attached`, the local console's with `Console`
// and `Keyboard`.

// Offers the local console on the node's socket, named after the door's
// suffix (unless DIALROLL_CONSOLE is "off"); a socket that can't be offered
// is named on standard error and the door runs on without it.
void AttachedOpenSocket(std::string_view suffix);
// What the console tool's listing shows of this node: the caller's name
// (CP437), the minutes left, and what the door is doing. Cheap; set at
// every poll.
// While a sysop program runs, the listing says so by itself.
void AttachedTellListing(std::string_view callerName, int16_t minutesLeft, NodeDoing doing);

// --- Programs the sysop runs (programs.cpp) --------------------------------

// Runs the host program named by the DOS path `path` with the command tail
// `tail` (split at blanks) on the local console and waits for its end.
// Gives the DOS error code: 0 when it started, 2, 5, 8 or 11 when not.
uint16_t RunProgram(std::string_view path, std::string_view tail);
