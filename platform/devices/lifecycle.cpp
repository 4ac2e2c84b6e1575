// The start and the end of the door's devices, in one order, and the few
// places where one device waits for another.
//
// The devices, from the bottom up: the process (diagnostics, the settings
// to give back); the signals; the local console (local_console.cpp) and the
// attached consoles (attached_consoles.cpp), drawn from the local console's
// screen; the caller's line; the sysop's side (sysop_side.cpp), which
// takes the two kinds of console as one; the wait, which knows none of
// them; and the programs. No two of them call each other: what one needs
// of another is handed over here.
//
// PlatformStart, in order: the signals (an ending signal also removes the
// console socket); the local console; the attached consoles' screen; then
// the wait's sources, in the order the wait asks them: the clock (a sleep
// ends at the next minute), the caller's line (opened later, by LineOpen),
// the sysop's side (the local keyboard, the screens and the consoles'
// keys), the wake pipe of the signals, the attached consoles' socket
// (offered later, by AttachedOpenSocket) and the idle limit (a sleep ends
// at its bell or its end). Before a sleep the caller thus gets what it is
// owed first, then the screens.
#include <sys/epoll.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/devices/attached_consoles.h"
#include "platform/devices/clock.h"
#include "platform/devices/idle_limit.h"
#include "platform/devices/line.h"
#include "platform/devices/local_console.h"
#include "platform/devices/process.h"
#include "platform/devices/programs.h"
#include "platform/devices/signals.h"
#include "platform/devices/sysop_side.h"
#include "platform/devices/wait.h"
#include "platform/files/descriptors.h"
#include "platform/platform.h"

namespace {

// The latest key, whichever side it came from: the caller's line, the local
// keyboard, an attached console, or the end of a sysop's program.
int64_t LatestKeyMs() {
  int64_t latest = LineLastInputMs();
  for (int64_t ms : {KeyboardLastKeyMs(), AttachedLastKeyMs(), ProgramLastEndMs()})
    if (ms > latest) latest = ms;
  return latest;
}

}  // namespace

void PlatformStart() {
  SignalsStart(AttachedRemoveSocketNow);
  ConsoleStart();
  AttachedDrawFrom(ConsoleScreen());
  WaitAddSource({.longestSleepMs = MsToNextMinute});
  WaitAddSource({.fd = LineFd,
                 .events = EPOLLIN | EPOLLRDHUP,
                 .flush = LineFlushOutput,
                 .holds = LineInputBuffered,
                 .longestSleepMs = LineLongestSleepMs,
                 .afterSleep = LineAfterSleep,
                 .forgetSeen = LineForgetSeen});
  WaitAddSource({.fd = KeyboardFd,
                 .events = EPOLLIN,
                 .flush = SysopSideFlush,
                 .holds = SysopSideHasKeys,
                 .longestSleepMs = SysopSideEscapeWaitMs,
                 .afterSleep = KeyboardAfterSleep,
                 .forgetSeen = KeyboardForgetSeen});
  // SIGHUP or SIGTERM writes to the wake pipe: one that comes just before
  // the sleep ends it as one that comes during it does.
  WaitAddSource({.fd = SignalWakeFd,
                 .events = EPOLLIN,
                 .holds = HangupSignalled,
                 .afterSleep = SignalsAfterSleep});
  // The attached consoles' own epoll set: readable when a console
  // attaches, types, leaves or has room again for its drawing.
  WaitAddSource({.fd = AttachedWaitFd, .events = EPOLLIN, .afterSleep = AttachedAfterSleep});
  IdleLimitStart(LatestKeyMs);
  WaitAddSource({.longestSleepMs = IdleLimitLongestSleepMs});
}

void LineOpen(uint8_t port) {
  LineOpenDevice(port);
  // Whatever the door has said so far goes where the line leaves room for.
  DiagnosticsGoTo(LineIsStandardError());
  // A line that is the door's standard input or output is the caller's, not
  // the sysop's: the local console lets go of it before the line takes it over.
  // What it was still owed goes to the attached consoles alone.
  if (LineIsConsole()) {
    ConsoleDetachFromLine();
    SysopSideFlush();
  }
  LineSetUp();
}

// Before the line is asked for more, the caller gets what it is owed: an
// echo leaves as soon as the door looks for the next byte. The screens get
// theirs right after, so that a key typed on an attached console is drawn back there
// without waiting for the door's next sleep; while keys typed there are
// still to be taken, their echoes are drawn together once they are.
bool LineByteWaiting() {
  bool waiting = false;
  if (LineAnswersWithoutRead(waiting)) return waiting;
  LineFlushOutput();
  if (!SysopSideHasKeys()) SysopSideFlush();
  return LineReadWaiting();
}

// What the platform said on standard error while the screen was drawn on
// the same terminal may have been drawn over: it is said again below the
// screen, the last thing on the terminal.
void PlatformExit(int code) {
  DiagnosticsGoTo(false);  // a door that ends before its line and screen
  LineEnd();
  SysopSideFlush();
  ConsoleEnd();
  AttachedEnd(code);  // after the screen's last drawing
  GiveBackTerminals();
  if (HasDiagnostics() && ConsoleDrawsOnTerminal() &&
      SameFileOrTerminal(STDERR_FILENO, STDOUT_FILENO)) {
    ConsoleMoveBelowScreen();
    RepeatDiagnostics();
  }
  std::exit(code);
}
