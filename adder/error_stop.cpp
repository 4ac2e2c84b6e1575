#include "adder/error_stop.h"

#include <cstdio>

#include "platform/files/file_owner.h"
#include "platform/host/user_accounts.h"
#include "platform/platform.h"

namespace {

// The stop's words, in static storage: the exit that follows runs no
// destructor of the stack.
std::string stopFile, stopReason, stopLine;

std::string OwnerName(uid_t uid) {
  std::string name;
  return FindUserName(uid, name) ? name : "uid " + std::to_string(uid);
}

// A file the door may not write because another user owns it: whom it
// belongs to, and whom the door runs as.
void TellOwner(std::string_view hostFile) {
  std::string path(hostFile);
  PathFacts facts = LookAt(path);
  uid_t me = CurrentUser().uid;
  if (!facts.found || facts.owner == me) return;
  SysopDiagnostic(path + " belongs to " + OwnerName(facts.owner) + "; the door runs as " +
                  OwnerName(me));
}

}  // namespace

void ErrorStop(int error, uint16_t place, std::string_view hostFile,
               std::string_view reason) {
  char message[48];
  int length = std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X",
                             error, kFlowSegment, place);
  stopLine.assign(hostFile).append(": ").append(reason).append(" (");
  stopLine.append(message, static_cast<size_t>(length)).append(")");
  // The diagnostic first: where the screen goes nowhere, the stop's line
  // reaches the log only once, inside it.
  SysopDiagnostic(stopLine);
  ConsoleWriteDirect(std::string(message) + ".\r\n");
  if (error == kDosAccessDenied) TellOwner(hostFile);
  PlatformExit(error);
}

void ErrorStopOnFile(const FileFailure& error, Place place, std::string_view dosName) {
  stopReason = FailureReason(error);
  stopFile = HostPathOf(dosName);
  ErrorStop(error, static_cast<uint16_t>(place), stopFile, stopReason);
}

void CheckDos(const FileFailure& error, uint16_t place, std::string_view dosName) {
  if (error == 0) return;
  ErrorStopOnFile(error, static_cast<Place>(place), dosName);
}

void ResetErrorStop() {
  stopFile.clear();
  stopReason.clear();
  stopLine.clear();
}
