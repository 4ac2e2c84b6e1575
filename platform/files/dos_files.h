#pragma once
// DOS file names on the host: `\` separates directories, `X:` names a drive
// (the directory in DIALROLL_DRIVE_X, or `/`), and every part of a name is
// found without regard to the case of ASCII letters. A file with no write
// permission bit at all carries the read-only attribute: nobody opens it for
// writing (error 5). Every descriptor opened here is close-on-exec.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"

// The host path as written: `\` to `/`, the drive mapped. No lookup.
std::string HostPathAsWritten(std::string_view dosName);

// Finds the host path of `dosName`: every directory part and the last part
// are taken as they exist, under a name that differs only in case when the
// name as written does not exist. Gives 0 and sets `exists` (whether the
// last part exists; when it doesn't, `hostPath` ends in the name as
// written), or 3 when a directory part is missing or is not a directory.
int ResolveDosName(std::string_view dosName, std::string& hostPath,
                   bool& exists);

// The host path `dosName` stands for, as ResolveDosName finds it (as
// written where a directory part is missing), for a message.
std::string HostPathOf(std::string_view dosName);

// What stands at `dosName`, found as ResolveDosName finds it (a link
// followed), and its host path.
enum class DosEntry { Missing, Directory, Other };
DosEntry DosEntryAt(std::string_view dosName, std::string& hostPath);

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

// True when `hostPath` is a symbolic link that another user may have
// planted: one owned by neither the door's user nor root, in a directory
// that others may write. Every link on the way to the file counts.
bool PlantedLink(std::string hostPath);
// Refuses such a link: 5, with the reason kept (FailureReason).
int RefusePlantedLink();

// True when the file at `hostPath` exists and has no write permission bit.
bool HasReadOnlyAttribute(const std::string& hostPath);

// Opens an existing file for reading and writing, as DOS opens a record
// file (read-only attribute, or a link another user may have planted: 5). Gives 0 and the descriptor, or the error.
int DosOpenReadWrite(std::string_view dosName, int& fd);
// Reads exactly `size` bytes; a file that ends first gives 100.
int DosReadRecord(int fd, void* record, size_t size);
// Reads what there is, up to `size` bytes; gives the count read, or -1.
long DosReadUpTo(int fd, void* buffer, size_t size);
int DosClose(int fd);
// True when the named file opens for reading and writing (and the name is
// not empty). The main flow's one file operation that answers instead of
// stopping.
bool FileExists(std::string_view dosName);
// Deletes a file; the outcome is not reported.
void DosDelete(std::string_view dosName);

// Tries once, without waiting, to take an exclusive record lock on the
// whole of the file open as `fd` (an open-file-description lock, kept
// until `fd` is closed, whatever else the process opens and closes). Gives
// 0 and whether it was taken; another holder leaves `taken` false.
int DosTryLockExclusive(int fd, bool& taken);
// Up to `count` bytes from `at` on (pread), fewer where the file ends.
int DosReadAt(int fd, uint64_t at, size_t count, std::string& bytes);
// All of `bytes` at `at` (pwrite).
int DosWriteAt(int fd, uint64_t at, std::string_view bytes);
