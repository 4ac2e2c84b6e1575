#include "door/sysop_programs.h"

#include "door/caller_io.h"
#include "door/door_info.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace {

// A program that could not be started ends the door: the caller and the
// screen are told the DOS error code.
void EndOnDosError(uint16_t error) {
  if (error == 0) return;
  CountedString message = MakeCounted("Dos error #");
  CountedString code = DecimalText(error);
  Append(message, View(code));
  SendLine(message);
  PlatformExit(1);
}

}  // namespace

// RunProgram hands the sysop's terminal over to the program before the run
// and takes it back afterwards, as the DOS door swaps its interrupt vectors.
// The poll reads the cursor anew once the shell is back.
void DosShell() {
  SendLine(MakeCounted(" "));
  SendLine(MakeCounted("Wait Please....Sysop jumped to DOS....."));
  CountedString comspec = EnvLookup("comspec");
  EndOnDosError(RunProgram(View(comspec), ""));
}

// Nothing is sent before the run, and the poll puts the cursor back where
// it was when F6 was pressed.
void RunUserEditor() {
  CountedString path = HomeDir();
  Append(path, "usered.exe");
  CountedString tail = DecimalText(UserRecord());
  EndOnDosError(RunProgram(View(path), View(tail)));
}
