#include "e2e/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

PseudoTerminal OpenPseudoTerminal(const TerminalSettings& settings) {
  PseudoTerminal p;
  char name[256] = {};
  winsize size = {settings.rows, settings.cols, 0, 0};
  bool sized = settings.rows != 0 || settings.cols != 0;
  if (openpty(&p.master, &p.slave, name, nullptr, sized ? &size : nullptr) != 0) std::abort();
  p.slaveName = name;
  if (settings.raw) {
    termios t;
    tcgetattr(p.slave, &t);
    cfmakeraw(&t);
    tcsetattr(p.slave, TCSANOW, &t);
  }
  if (settings.closeOnExec) {
    fcntl(p.master, F_SETFD, FD_CLOEXEC);
    fcntl(p.slave, F_SETFD, FD_CLOEXEC);
  }
  return p;
}

termios FreshTerminalSettings() {
  int master, slave;
  termios t = {};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(slave);
    close(master);
  }
  return t;
}
