#pragma once
// A DOOR32.SYS drop file, as Linux BBS packages write it for a door: text
// lines (CR LF or LF) of which the first eleven are read. From it the door
// information record is made, and the caller's line is chosen.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_info.h"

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
  long long node = 0;
};

constexpr int kDoor32Lines = 11;

// Parses the drop file's text. On a malformed one gives false, with the
// number of the line at fault (0 for the file as a whole) and what is wrong.
bool ParseDoor32(std::string_view text, Door32Drop& out, int& badLine,
                 std::string& why);

// The record the door reads: the caller's name (cut to 30 characters),
// security level, minutes left, ANSI flag and user record, port 1 and the
// baud (38400 for a remote call that gives 0; 0 for a local call), each
// number clamped to its field; zero everywhere else.
DoorInfo DoorInfoFromDrop(const Door32Drop& drop);

// What the door's caller line (DIALROLL_COM1) is to be: `lineArgument` when
// given (null when not), else the drop file's handle when it is an open
// terminal or socket (`handleUsable`), else standard input when that is one
// (`stdinUsable`). Gives false with the reason when a remote call has no
// usable line; a local call needs none (`line` stays empty).
bool ChooseDoor32Line(const Door32Drop& drop, const char* lineArgument,
                      bool handleUsable, bool stdinUsable, std::string& line,
                      std::string& why);

// Writes `info` as the door information file for `suffix` (DoorInfoName),
// whole: into a new file beside it, then renamed over the old one, whose
// permissions it keeps. Gives false with the reason; nothing is left then.
bool WriteDoorInfoFile(const CountedString& suffix, const DoorInfo& info,
                       std::string& why);
