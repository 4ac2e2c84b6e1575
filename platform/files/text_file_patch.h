#pragma once
// A text file mended in place on one descriptor (fstat, pread, pwrite,
// ftruncate), and the names beside it looked at, renamed and removed on
// its directory's descriptor (fstatat, renameat, unlinkat): what a killed
// writer's change is finished or taken back with (adder/list_recovery.cpp
// decides which). Names are found, and links judged, as the other
// text-file operations do (ResolveTextName); every operation gives 0 or a
// DOS error number.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_failure.h"

// Opens an existing text file for reading and writing.
FileFailure TextOpenPatch(std::string_view dosName, int& fd);
// The file's size (fstat), and up to `count` of its bytes from `at` on
// (pread; fewer where it ends).
FileFailure TextPeekAt(int fd, off_t at, size_t count, std::string& bytes, off_t& size);
// Writes `bytes` at `at` (pwrite), then cuts the file at `size` when it is
// longer (ftruncate); both results looked at.
FileFailure TextPatchAt(int fd, off_t at, std::string_view bytes, off_t size);

// The directory the text file `dosName` stands in (a symbolic link's
// target's), opened (openat ".", O_RDONLY | O_DIRECTORY) in `dirFd`, and the
// file's name there; `dirFd` stays -1 when there is no such file.
FileFailure TextOpenDirectoryOf(std::string_view dosName, int& dirFd, std::string& name);
// The size of the regular file `name` in the directory `dirFd` (fstatat
// with AT_SYMLINK_NOFOLLOW: a link is no such file); false when there is
// none.
bool TextRegularSizeAt(int dirFd, const std::string& name, uint64_t& size);
// Renames `from` to `to` in the directory `dirFd` (renameat, over what
// stands there).
FileFailure TextRenameAt(int dirFd, const std::string& from, const std::string& to);
// Removes `name` from the directory `dirFd` (unlinkat); a missing one is no
// error.
FileFailure TextRemoveAt(int dirFd, const std::string& name);
