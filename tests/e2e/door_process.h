#pragma once
// Runs the real door binary as a BBS would: a temporary BBS home, a
// pseudo-terminal as the caller's line, pipes as the local console.
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pseudo_terminal.h"
#include "support/scratch_home.h"

struct DoorProcess {
  pid_t pid = -1;
  int callerFd = -1;   // the pseudo-terminal's master: the caller's side
  int keyboardFd = -1; // writes to the door's standard input
  int screenFd = -1;   // reads the door's standard output
  int errorFd = -1;    // reads the door's standard error
  int unreadScreenFd = -1;  // the read end of a screen nobody reads
  std::string caller;  // what the caller has received so far
  std::string screen;  // what the local screen has received so far
  std::string errors;
};

struct DoorLaunch {
  // Besides PATH; DIALROLL_RUN_DIR is PCEXPRESS/run unless given here.
  std::map<std::string, std::string> env;
  std::string program = DIALROLL_BINARY;   // the door, or a tool that runs it
  std::vector<std::string> args;           // after the program name
  bool remoteLine = true;                  // the caller on a pseudo-terminal
  bool lineVariable = true;                // DIALROLL_COM1 = its slave
  int slaveAs = -1;                        // the slave also inherited as this fd
  std::string workDir;                     // the door's current directory (a
                                           // temporary one when empty)
  // A descriptor the door inherits open as `inheritAs` (e.g. a socket for
  // DIALROLL_COM1=fd:N); with `inheritAs` 0 it is the door's stdin and
  // stdout, and the keyboard and screen pipes are not used.
  int inheritFd = -1;
  int inheritAs = -1;
  // The inherited descriptor is also the door's stdin and stdout, as
  // socat's SYSTEM address gives its program the connection.
  bool inheritedIsConsole = false;
  // The console on a pseudo-terminal of 80 x 25 instead of pipes: the
  // door then draws its screen there (keyboardFd and screenFd are its
  // master side).
  bool consoleTerminal = false;
  // Standard input on a pseudo-terminal that is the door's controlling
  // terminal (of a session of its own), standard output a pipe: the door
  // reads a terminal's keys but draws no screen (keyboardFd is the master).
  bool keyboardTerminal = false;
  // Standard error on the console's pseudo-terminal too (with
  // consoleTerminal): what the door says there is read with the screen.
  bool errorsOnConsole = false;
  unsigned short consoleRows = 25, consoleCols = 80;  // that terminal's size
  // Standard output a small pipe that nobody reads (screenFd stays -1).
  bool screenUnread = false;
  long fileSizeLimit = -1;  // RLIMIT_FSIZE for the door, in bytes
  // More descriptors the door inherits, each (open descriptor here, its
  // number in the door), set last: (a pty slave, 0) and (it, 1) put a
  // caller on standard input and output, (/dev/null, 0) takes the keyboard
  // away.
  std::vector<std::pair<int, int>> extraFds;
  // A program (full path) and its arguments that start the door, e.g.
  // setpriv to run it as another user.
  std::vector<std::string> runThrough;
};

// Starts the door. The environment holds only what `launch` names (and
// PATH), so the test sees exactly what the door gets.
DoorProcess StartDoor(const DoorLaunch& launch);
// Starts the door with the caller on a new pseudo-terminal that is its
// standard input and output (DIALROLL_COM1=`line`, e.g. fd:0), as most
// Linux BBS hosts start a door; d.callerFd is the caller's side.
DoorProcess StartDoorWithCallerOnStandardIo(DoorLaunch& launch, const std::string& line = "fd:0",
                                             const TerminalSettings& settings = {});
// Reads the caller's and the screen's output until `text` has arrived on
// the caller's side (or the screen's, with `onScreen`), or `ms` pass.
bool WaitForCaller(DoorProcess& d, const std::string& text, int ms = 5000);
bool WaitForScreen(DoorProcess& d, const std::string& text, int ms = 5000);
void SendFromCaller(DoorProcess& d, const std::string& bytes);
void SendFromKeyboard(DoorProcess& d, const std::string& bytes);
void CloseKeyboard(DoorProcess& d);
void HangUp(DoorProcess& d);  // closes the caller's side
// Waits for the door to end, collecting what it still writes; gives the
// exit code, or -1 when it did not end within `ms`.
int WaitForExit(DoorProcess& d, int ms = 10000);

// A temporary BBS home with the door's files.
struct BbsHome {
  std::string dir;  // ends without a slash
  std::string textDir;
};
BbsHome MakeBbsHome();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileThere(const std::string& path);

// A shell command's exit code (-1 when a signal ended it) and what it wrote.
struct Ran {
  int code = -1;
  std::string out, err;
};
// Runs `command` with /bin/sh, its output and errors caught in files of
// `scratchDir` (removed again).
Ran RunShellIn(const std::string& scratchDir, const std::string& command);

// Removes /tmp/dialroll-<uid>, the run directory a door of a user the test
// made leaves behind (it has no XDG_RUNTIME_DIR), when it is that user's:
// for the test's cleanup before userdel. Never root's.
void RemoveRunDirOfUser(uid_t uid);

// Ends a door or a console that a failed assertion left running.
struct Reaper {
  pid_t& pid;
  ~Reaper();
};
