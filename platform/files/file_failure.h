#pragma once
// Why the file operations fail: the DOS error number each gives, and the
// system's error behind it, kept for the sysop's diagnostic.
#include <string>

#include "platform/dos/dos_errors.h"

// The DOS error number for a failed open, create, read, write or close;
// `err` is kept as the failure's reason (below).
int DosErrorFromErrno(int err);

// Why the last file operation that failed here failed, for the sysop's
// diagnostic: the DOS error number it gave and the system's error (errno)
// behind it, 0 where the system reported none (a record cut short).
struct FileFailure {
  int dosError = 0;
  int err = 0;
  const char* text = nullptr;  // words of the door's own, where no errno fits
};
FileFailure LastFileFailure();
// Keeps `err` as the reason of a failure that gives `dosError`; gives
// `dosError`.
int FileFailed(int dosError, int err);
// The same for a failure the system did not report, with words of its own
// (`reason`: a text that lives as long as the program).
int FileFailedBecause(int dosError, const char* reason);
// The reason of a failure that gave `dosError`, in the system's words
// (strerror) when the last failure kept its errno, else in words for what
// the DOS error number says.
std::string FailureReason(int dosError);
std::string FailureReason(int dosError, const FileFailure& failure);

// Refuses a symbolic link another user may have planted: 5, with the
// reason kept (FailureReason).
int RefusePlantedLink();
