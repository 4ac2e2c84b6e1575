#include "adder/error_stop.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_files.h"
#include "platform/platform.h"

void (*gUndoOnStop)() = nullptr;

namespace {

std::string OwnerName(uid_t uid) {
  if (passwd* pw = getpwuid(uid)) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

// A file the door may not write because another user owns it: whom it
// belongs to, and whom the door runs as.
void TellOwner(std::string_view hostFile) {
  struct stat st;
  std::string path(hostFile);
  if (stat(path.c_str(), &st) != 0 || st.st_uid == geteuid()) return;
  SysopDiagnostic(path + " belongs to " + OwnerName(st.st_uid) +
                  "; the door runs as " + OwnerName(geteuid()));
}

}  // namespace

void ErrorStop(int error, uint16_t place, std::string_view hostFile,
               std::string_view reason) {
  if (gUndoOnStop != nullptr) {
    void (*undo)() = gUndoOnStop;
    gUndoOnStop = nullptr;
    undo();
  }
  char message[48];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X",
                error, kFlowSegment, place);
  ConsoleWriteDirect(std::string(message) + ".\r\n");
  std::string line(hostFile);
  line += ": ";
  line += reason;
  line += " (";
  line += message;
  line += ")";
  SysopDiagnostic(line);
  if (error == kDosAccessDenied) TellOwner(hostFile);
  PlatformExit(error);
}

void CheckDos(int error, uint16_t place, std::string_view dosName) {
  if (error == 0) return;
  // Read before anything else touches a file: the undo, the lookup.
  std::string reason = FailureReason(error);
  ErrorStop(error, place, HostPathOf(dosName), reason);
}
