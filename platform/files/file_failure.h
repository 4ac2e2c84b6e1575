#pragma once
// Why the file operations fail: the DOS error number each gives, and the
// system's error behind it, given back together for the sysop's diagnostic.
#include <string>

#include "platform/dos/dos_errors.h"
#include "platform/files/host_failure.h"

// What a file operation gives back: the DOS error number (0 for none) and,
// for the sysop's diagnostic, the system's error (errno) behind it, 0 where
// the system reported none (a record cut short), or words of the door's
// own. It stands for its number wherever a number is asked for (the exit
// code, a comparison with kDos...), and a bare number stands for a failure
// whose reason is what the number says: a reason travels only in the
// FileFailure the failing call gave back, never beside it.
struct FileFailure {
  int dosError = 0;
  int err = 0;
  const char* text = nullptr;  // words of the door's own, where no errno fits
  constexpr FileFailure() = default;
  constexpr FileFailure(int dos) : dosError(dos) {}
  constexpr FileFailure(int dos, int e, const char* words) : dosError(dos), err(e), text(words) {}
  constexpr operator int() const { return dosError; }
};

// The DOS error number for a failed open, create, read, write or close,
// with `err` as its reason.
FileFailure DosErrorFromErrno(int err);
// `dosError` with `err` as its reason.
FileFailure FileFailed(int dosError, int err);
// The same for a failure the system did not report, with words of its own
// (`reason`: a text that lives as long as the program).
FileFailure FileFailedBecause(int dosError, const char* reason);
// The reason of a failure, in the system's words (strerror) when it kept
// its errno, else in words for what the DOS error number says.
std::string FailureReason(const FileFailure& failure);
// The same failure as the host's other operations tell it: its errno's
// words and kinds (EACCES where it kept none), or the door's own words.
HostFailure HostFailureOfFile(const FileFailure& failure);

// Refuses a symbolic link another user may have planted: 5, with its
// reason.
FileFailure RefusePlantedLink();
