// The start and the end of the door's devices, in one order: what each
// device takes at the start, and gives back at the end, is done here.
//
// Devices, from the bottom up: the process (diagnostics, the settings to
// give back) and the signals; the local console and the caller's line,
// which know nothing of each other; the wait and the programs, which use
// both. Only this file decides between devices: besides the start and the
// end, the look for the caller's next byte, which lets both out first.
#include <unistd.h>

#include <cstdlib>

#include "platform/devices/console.h"
#include "platform/devices/console_server.h"
#include "platform/devices/line.h"
#include "platform/devices/process.h"
#include "platform/devices/signals.h"
#include "platform/platform.h"

void PlatformStart() {
  SignalsStart();
  ConsoleStart();
}

void LineOpen(uint8_t port) {
  LineOpenDevice(port);
  // A line that is the door's standard input or output is the caller's, not
  // the sysop's: the console lets go of it before the line takes it over.
  if (LineIsConsole()) ConsoleDetachFromLine();
  LineSetUp();
}

// Before the line is asked for more, the caller gets what it is owed: an
// echo leaves as soon as the door looks for the next byte. The screens get
// theirs right after, so that a key typed on a console is drawn back there
// without waiting for the door's next sleep; while keys typed there are
// still to be taken, their echoes are drawn together once they are.
bool LineByteWaiting() {
  bool waiting = false;
  if (LineAnswersWithoutRead(waiting)) return waiting;
  LineFlushOutput();
  if (!KeyboardHasKeys()) ConsoleFlush();
  return LineReadWaiting();
}

// What the platform said on standard error while the screen was drawn on
// the same terminal may have been drawn over: it is said again below the
// screen, the last thing on the terminal.
void PlatformExit(int code) {
  LineEnd();
  ConsoleEnd();
  ConsolesEnd(code);  // after the screen's last drawing
  GiveBackTerminals();
  if (HasDiagnostics() && ConsoleDrawsOnTerminal() &&
      SameFileOrTerminal(STDERR_FILENO, STDOUT_FILENO)) {
    ConsoleMoveBelowScreen();
    RepeatDiagnostics();
  }
  std::exit(code);
}
