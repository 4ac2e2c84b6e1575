#include "adder/error_stop.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

// The stop's words, in static storage: the exit that follows runs no
// destructor of the stack.
std::string stopFile, stopReason, stopLine;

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
  char message[48];
  int length = std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X",
                             error, kFlowSegment, place);
  ConsoleWriteDirect(std::string(message) + ".\r\n");
  stopLine.assign(hostFile).append(": ").append(reason).append(" (");
  stopLine.append(message, static_cast<size_t>(length)).append(")");
  SysopDiagnostic(stopLine);
  if (error == kDosAccessDenied) TellOwner(hostFile);
  PlatformExit(error);
}

void ErrorStopOnFile(int error, Place place, std::string_view dosName,
                     const FileFailure& why) {
  stopReason = FailureReason(error, why);
  stopFile = HostPathOf(dosName);
  ErrorStop(error, static_cast<uint16_t>(place), stopFile, stopReason);
}

// The file layer's reason is read before the lookup touches a file.
void CheckDos(int error, uint16_t place, std::string_view dosName) {
  if (error == 0) return;
  ErrorStopOnFile(error, static_cast<Place>(place), dosName, LastFileFailure());
}

void ResetErrorStop() {
  stopFile.clear();
  stopReason.clear();
  stopLine.clear();
}
