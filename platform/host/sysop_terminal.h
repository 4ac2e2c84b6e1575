#pragma once
// The terminal a sysop's tool runs on.

// Puts the terminal on standard input in raw mode (cfmakeraw,
// tcsetattr(TCSANOW)): every byte as it is typed, nothing echoed, no
// signal keys. SIGHUP, SIGTERM, SIGINT or
// SIGQUIT gives it back before it ends the process as it would have.
// Nothing changes when standard input is no terminal.
void MakeTerminalRaw();
// The terminal's settings as they were before MakeTerminalRaw; nothing
// when it was not made raw.
void GiveTerminalBack();
// The rows and columns of the terminal `fd`; false when it is none or
// tells no size (the door's local console sizes its picture by it too).
bool TerminalSize(int fd, int& rows, int& cols);
