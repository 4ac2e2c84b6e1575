#pragma once
// Runs the real dialroll-console as a sysop would: on a pseudo-terminal of
// its own (80 x 25), or with pipes as its standard input and output.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct ConsoleClient {
  pid_t pid = -1;
  int keysFd = -1;    // the terminal's master side, or the stdin pipe
  int screenFd = -1;  // the same master side, or the stdout pipe
  int errorFd = -1;
  std::string screen;
  std::string errors;
  bool onTerminal = false;
  termios terminalAtStart = {};  // its pseudo-terminal's settings, before
  termios terminalAtExit = {};   // and after the console ran
};

struct ConsoleRun {
  std::vector<std::string> args;    // after the program name
  std::string runDir;               // DIALROLL_RUN_DIR
  bool runDirSet = true;            // false: DIALROLL_RUN_DIR is not set at all
  std::vector<std::string> env;     // more of its environment, NAME=value
  bool onTerminal = true;
  std::vector<std::string> wrapper;  // runs the console under this (setpriv ...)
  unsigned short rows = 25, cols = 80;  // the size of its pseudo-terminal
};

ConsoleClient StartConsole(const ConsoleRun& run);
bool WaitForConsole(ConsoleClient& c, const std::string& text, int ms = 5000);
void TypeOnConsole(ConsoleClient& c, const std::string& bytes);
void CloseConsoleKeys(ConsoleClient& c);
// Gives the console's pseudo-terminal a new size and tells it (SIGWINCH).
void ResizeConsole(ConsoleClient& c, unsigned short rows, unsigned short cols);
// Waits for the console to end, collecting its output; its exit code, or -1.
int WaitForConsoleExit(ConsoleClient& c, int ms = 10000);
// The listing: dialroll-console without an argument, its standard output.
std::string ListNodes(const std::string& runDir);
std::string ListNodes(ConsoleRun run);  // with `run`'s environment
