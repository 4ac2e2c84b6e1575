#pragma once
// The main flow's stop on a failed file operation (at a Place of
// list_store.h): "Runtime error NNN at SSSS:OOOO." on the local console,
// the error number as exit code, and for the sysop's log one line naming
// the file and the system's reason.
#include <cstdint>
#include <string_view>

#include "adder/list_store.h"
#include "platform/files/dos_files.h"

// The stop's words back to their start (empty).
void ResetErrorStop();

// The segment of every stop's address.
constexpr uint16_t kFlowSegment = 0x0001;

// Stops with `error` when it is not 0; `dosName` is the file whose
// operation failed, and the failure's reason is the reason given.
void CheckDos(const FileFailure& error, uint16_t place, std::string_view dosName);
inline void CheckDos(const FileFailure& error, Place place, std::string_view dosName) {
  CheckDos(error, static_cast<uint16_t>(place), dosName);
}
// The stop on the file `dosName`, for the failure's own reason.
[[noreturn]] void ErrorStopOnFile(const FileFailure& error, Place place, std::string_view dosName);
// The stop itself. The sysop's log gets "FILE: REASON (Runtime error NNN at
// SSSS:OOOO)", `hostFile` as it stands on this machine.
[[noreturn]] void ErrorStop(int error, uint16_t place, std::string_view hostFile,
                            std::string_view reason);
