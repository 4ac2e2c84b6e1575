#pragma once
// A DOOR32.SYS drop file, as Linux BBS packages write it for a door: text
// lines (CR LF or LF) of which the first eleven are read. From it the door
// information record is made, and the caller's line is chosen.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_info.h"
#include "platform/files/host_failure.h"

enum class Door32Comm { Local = 0, Serial = 1, Telnet = 2 };

struct Door32Drop {
  Door32Comm comm = Door32Comm::Local;
  long long handle = -1;  // the descriptor the door inherits
  long long baud = 0;
  std::string name;       // the alias, or the real name when it is empty
  long long securityLevel = 0;
  long long minutesLeft = 0;
  long long emulation = 0;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 full graphics
  bool ansi = false;      // emulation 1 (ANSI) or more
  long long userRecord = 0;
  long long node = 0;     // 1 to 65535
};

constexpr int kDoor32Lines = 11;
constexpr long long kLargestNode = 65535;

// Parses the drop file's text. On a malformed one gives false, with the
// number of the line at fault (0 for the file as a whole) and what is wrong.
// Line 10 is a number or one of the words ASCII, ANSI, AVATAR, RIP (any
// case), which stand for 0 to 3.
bool ParseDoor32(std::string_view text, Door32Drop& out, int& badLine,
                 std::string& why);

// WWIV writes the seconds left in line 9: the minutes, rounded down.
long long MinutesFromSeconds(long long seconds);

// The record the door reads: the caller's name (cut to 30 characters),
// security level, minutes left, ANSI flag and user record, port 1 and the
// baud (38400 when it is 0), each number clamped to its field; zero
// everywhere else.
DoorInfo DoorInfoFromDrop(const Door32Drop& drop);

// What an inherited descriptor is: not open (or no descriptor number at
// all), a terminal, a connected stream socket, or something else that is
// open (a regular file, a pipe, a listening socket).
enum class Door32Fd { NotOpen, Terminal, Socket, Other };

// What the door finds beside the drop file when it starts.
struct Door32Facts {
  Door32Fd handle = Door32Fd::NotOpen;  // the drop file's comm handle
  bool handleIsStdin = false;           // the same open file as standard input
  Door32Fd stdinKind = Door32Fd::NotOpen;
  bool synchronet = false;              // SBBSNODE is set
  bool wwiv = false;                    // WWIV_INSTANCE is set
};

// Which rule chose the caller's line, in the order they are tried.
enum class Door32Rule {
  Argument,          // the LINE argument
  Environment,       // DIALROLL_COM1, already set
  SynchronetSocket,  // Synchronet's socket, telnet taken off by the host
  WwivSocket,        // WWIV's handle, the caller's own telnet socket
  TelnetSocket,      // a comm type 2 socket beside standard input
  SerialTerminal,    // a comm type 1 terminal
  StandardInput,     // the host put its caller on standard input
};

// The rule's number and words, for the sysop who sets a host up.
const char* Door32RuleText(Door32Rule rule);

// What the door's caller line (DIALROLL_COM1) is to be: `lineArgument`, or
// else `lineFromEnvironment` (each null when not given), or else the first
// rule that `facts` allow. There is no local call: a drop file always names
// a caller. Gives false with the reason when no rule gives a line, when the
// given line is of no known form, or when the handle that a rule would take
// is open but neither a terminal nor a connected socket.
bool ChooseDoor32Line(const Door32Drop& drop, const char* lineArgument,
                      const char* lineFromEnvironment, const Door32Facts& facts,
                      std::string& line, Door32Rule& rule, std::string& why);

// Writes `info` as the door information file for `suffix` (DoorInfoName),
// whole: into a new file beside it (NAME.new<pid>), given the old one's
// permission bits with read and write for the owner always added (fchmod),
// so the door can open it, then renamed over the old one (renameat on the
// home's descriptor). Gives false with the reason; nothing is left then.
bool WriteDoorInfoFile(const CountedString& suffix, const DoorInfo& info,
                       HostFailure& failure);
