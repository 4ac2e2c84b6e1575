/*
 * Switches standard input to raw mode and back, and reads a terminal's size. The saved settings
 * and the flag are shared with the signal handler, so an ending signal restores the terminal too.
 */
#include "platform/host/sysop_terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace {

// The terminal's settings, given back however the tool ends.
termios savedTerminal;
// Set only once the raw settings are in, so GiveTerminalBack never applies settings that were not
// saved.
volatile sig_atomic_t terminalRaw = 0;

void OnEndingSignal(int sig) {
  GiveTerminalBack();
  // With the default action back, the signal raised again ends the process.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void MakeTerminalRaw() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios raw = savedTerminal;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) signal(sig, OnEndingSignal);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminalRaw = 1;
}

void GiveTerminalBack() {
  if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalRaw = 0;
}

bool TerminalSize(int fd, int& rows, int& cols) {
  winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}
