#include "door/sysop_programs.h"

#include <string>

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/home_files.h"
#include "platform/files/dos_files.h"
#include "platform/host/this_process.h"
#include "platform/host/user_accounts.h"
#include "platform/platform.h"

namespace {

// A program that could not be started ends the door: the caller and the
// screen are told the DOS error code, the sysop's log which program and
// what names it.
void TellNotStarted(uint16_t error, std::string_view path, std::string_view namedBy) {
  std::string program = path.empty() ? std::string("no program") : HostPathOf(path);
  SysopDiagnostic(NodeLabel() + ": cannot run " + program + " (" + std::string(namedBy) + "): Dos error #" +
                  std::to_string(error));
}

void EndOnDosError(uint16_t error, std::string_view path, std::string_view namedBy) {
  if (error == 0) return;
  TellNotStarted(error, path, namedBy);
  CountedString message = MakeCounted("Dos error #");
  CountedString code = DecimalText(error);
  Append(message, View(code));
  SendLine(message);
  PlatformExit(1);
}

// F5's shell and the setting that named it: COMSPEC, as on DOS; a service
// on Linux often has none, and then the login shell SHELL names, else
// /bin/sh. A SHELL that is no login shell (not in /etc/shells) counts as
// unset: systemd sets SHELL from a system user's password entry, whose
// /usr/sbin/nologin would only say that the account is not available.
struct SysopShell {
  CountedString path;
  const char* namedBy;
};

SysopShell FindSysopShell() {
  CountedString comspec = EnvLookup("COMSPEC");
  if (comspec.length > 0) return {comspec, "COMSPEC"};
  CountedString shell = EnvLookup("SHELL");
  if (shell.length > 0 && IsLoginShell(std::string(View(shell)))) return {shell, "SHELL"};
  return {MakeCounted("/bin/sh"), "the default shell"};
}

// Without the door information the door can't tell whose keyboard it reads:
// a BBS that puts its caller on the door's standard input (a pseudo-terminal
// or a socket) and misnumbers the node would hand the caller the sysop's
// programs. They are refused, and the sysop's log says why.
bool RefusedWithoutDoorInfo(const char* key) {
  if (!gDoorInfoMissing) return false;
  SysopDiagnostic(std::string(key) + " refused: without the door information "
                  "the keyboard may be the caller's");
  return true;
}

}  // namespace

// RunProgram hands the sysop's terminal over to the program before the run
// and takes it back afterwards, as the DOS door swaps its interrupt vectors.
// The poll reads the cursor anew once the shell is back.
void DosShell() {
  if (RefusedWithoutDoorInfo("F5")) return;
  SendLine(MakeCounted(" "));
  SendLine(MakeCounted("Wait Please....Sysop jumped to DOS....."));
  SysopShell shell = FindSysopShell();
  EndOnDosError(RunProgram(View(shell.path), ""), View(shell.path), shell.namedBy);
}

// Nothing is sent before the run, and the poll puts the cursor back where
// it was when F6 was pressed.
void RunUserEditor() {
  if (RefusedWithoutDoorInfo("F6")) return;
  CountedString path = HomeDir();
  Append(path, kUserEditorName);
  CountedString tail = DecimalText(UserRecord());
  EndOnDosError(RunProgram(View(path), View(tail)), View(path), "the user editor");
}
