#pragma once
// DOS file names on the host: `\` separates directories, `X:` names a drive
// (the directory in DIALROLL_DRIVE_X, or `/`), and every part of a name is
// found without regard to the case of ASCII letters. A file with no write
// permission bit at all carries the read-only attribute: nobody opens it for
// writing (error 5). Every descriptor opened here is close-on-exec (O_CLOEXEC).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"
#include "platform/files/file_failure.h"
#include "platform/files/file_walk.h"

// The host path as written: `\` to `/`, the drive mapped. No lookup.
std::string HostPathAsWritten(std::string_view dosName);

// Walks `dosName` on descriptors (file_walk.h), the drive mapped.
FileFailure WalkDosName(std::string_view dosName, WalkedName& w);
// Opens the walked file for reading and writing, as DOS opens a record
// file: a missing file gives 2, a directory or a read-only file 5.
FileFailure DosOpenWalked(WalkedName& w, int& fd);

// The host path of `dosName` as the walk finds it, for a message or a
// program to start (never to open: see WalkDosName). Gives 0 and sets
// `exists` (whether the last part exists; when it doesn't, `hostPath` ends
// in the name as written), or the walk's error.
FileFailure ResolveDosName(std::string_view dosName, std::string& hostPath,
                           bool& exists);

// The same, with a last part that is a symbolic link taken as it stands
// (not followed): `hostPath` ends in the link's own name.
FileFailure ResolveDosNameAsItStands(std::string_view dosName, std::string& hostPath,
                                     bool& exists);

// The host path `dosName` stands for, as ResolveDosNameAsItStands finds
// it (as written where a directory part is missing), for a message.
std::string HostPathOf(std::string_view dosName);

// Makes the directory `dosName` the working directory (fchdir on the
// walk's descriptor).
FileFailure DosEnterDirectory(std::string_view dosName);

// What stands at `dosName`, found as ResolveDosName finds it (a link
// followed), and its host path.
enum class DosEntry { Missing, Directory, Other };
DosEntry DosEntryAt(std::string_view dosName, std::string& hostPath);

// True when the file at `hostPath` exists and has no write permission bit.
bool HasReadOnlyAttribute(const std::string& hostPath);

// Opens an existing file for reading and writing, as DOS opens a record
// file (read-only attribute, or a link another user may have planted: 5). Gives 0 and the descriptor, or the error.
FileFailure DosOpenReadWrite(std::string_view dosName, int& fd);
// The same for a file that says where others are written (express.cf0):
// used only when it belongs to the process's user, root or the owner of
// the directory `home`; another user's gives 5, its owner named in the
// reason (FailureReason).
FileFailure DosOpenOwnedReadWrite(std::string_view dosName, std::string_view home, int& fd);
// Reads exactly `size` bytes; a file that ends first gives 100.
FileFailure DosReadRecord(int fd, void* record, size_t size);
// Reads what there is, up to `size` bytes; gives the count read, or -1.
long DosReadUpTo(int fd, void* buffer, size_t size);
FileFailure DosClose(int fd);
// True when the named file opens for reading and writing (and the name is
// not empty). The main flow's one file operation that answers instead of
// stopping.
bool FileExists(std::string_view dosName);
// Deletes a file; the outcome is not reported.
void DosDelete(std::string_view dosName);

// Tries once, without waiting (F_OFD_SETLK), to take an exclusive record
// lock on the whole of the file open as `fd` (an open-file-description
// lock, kept until `fd` is closed, whatever else the process opens and
// closes). Gives
// 0 and whether it was taken; another holder leaves `taken` false.
FileFailure DosTryLockExclusive(int fd, bool& taken);
// Up to `count` bytes from `at` on (pread), fewer where the file ends.
FileFailure DosReadAt(int fd, uint64_t at, size_t count, std::string& bytes);
// The same, read from the file itself rather than from this machine's
// cache of it (posix_fadvise POSIX_FADV_DONTNEED first): a network file
// system's client keeps the pages of a file that stays open, and would
// not show another machine's write to it.
FileFailure DosReadFreshAt(int fd, uint64_t at, size_t count, std::string& bytes);
// All of `bytes` at `at` (pwrite).
FileFailure DosWriteAt(int fd, uint64_t at, std::string_view bytes);
