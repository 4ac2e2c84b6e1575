#pragma once
// The main flow's stop on a failed file operation: "Runtime error NNN at
// SSSS:OOOO." on the local console, the error number as exit code, and for
// the sysop's log one line naming the file and the system's reason.
#include <cstdint>
#include <string_view>

#include "platform/files/dos_files.h"

// The stop's words back to their start (empty).
void ResetErrorStop();

// Where in the flow a file operation stands. Each operation has its own
// marker, the same on every run.
enum class Place : uint16_t {
  EnvMessage = 0x0021,
  ListCreate = 0x0040,
  ListCreateClose = 0x0048,
  AnsiListCreate = 0x0050,
  AnsiListCreateClose = 0x0058,
  ConfigOpen = 0x0110,
  ConfigRead = 0x0118,
  ConfigClose = 0x0120,
  ListLock = 0x0130,
  ListRecovery = 0x0138,  // a killed writer's append finished or taken back
  JournalWrite = 0x0140,  // the record of the coming appends
  DoubleLook = 0x0148,    // DIALROLL_DUPLICATES=refuse: the list read for a double
  // The screen pass: one marker per pass step, plain pass first; the ANSI
  // pass adds kAnsiPassOffset.
  ScreenCreate = 0x0200,
  ScreenHeader = 0x0208,
  ListOpen = 0x0210,
  ListRead = 0x0220,
  ScreenListLine = 0x0228,
  ScreenRow = 0x0230,
  ScreenBottom = 0x0238,
  ScreenLast = 0x0240,
  ListClose = 0x0248,
  ListAppend = 0x0250,
  ListRowWrite = 0x0258,
  ListAppendClose = 0x0260,
  ScreenFinish = 0x0268,  // the new screen finished: its last bytes written
  ScreenPlace = 0x0270,   // the new screen put in the old one's place
  ListPlace = 0x0278,     // a list written anew put in the old one's place
};
constexpr uint16_t kAnsiPassOffset = 0x0100;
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
