#pragma once
// The pseudo-terminals of the end-to-end tests: a pair made by openpty(3)
// with the line settings a test asks for, and the settings a new one has.
#include <termios.h>

#include <string>

struct PseudoTerminal {
  int master = -1;        // the caller's (or the sysop's) side
  int slave = -1;         // the line the program under test is given
  std::string slaveName;  // its device, e.g. /dev/pts/7
};

struct TerminalSettings {
  unsigned short rows = 0, cols = 0;  // TIOCSWINSZ; 0 x 0 leaves openpty's
  bool raw = false;                   // cfmakeraw(3) on the slave, as a host sets it
  bool closeOnExec = false;           // FD_CLOEXEC on both sides
};

// Opens a pair; ends the test run when the system has none to give.
PseudoTerminal OpenPseudoTerminal(const TerminalSettings& settings = {});
// A pseudo-terminal of 80 x 25 as a host gives one to its door, closed on
// exec; `raw` as Envy sets it up.
inline PseudoTerminal HostsTerminal(bool raw = false) {
  return OpenPseudoTerminal({25, 80, raw, true});
}
// The termios a new pseudo-terminal starts with (zeros when none opened).
termios FreshTerminalSettings();
