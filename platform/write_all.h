#pragma once
// Writing a whole run of bytes to a descriptor.
#include <sys/types.h>

#include <cstddef>

// Writes all `n` bytes to `fd`, going on after short writes and interrupted
// ones; false when a write fails or takes nothing.
bool WriteAll(int fd, const void* bytes, size_t n);

// Copies `n` bytes of the file `fromFd`, from offset `at`, to `toFd` (at
// its own offset) inside the system, with no pass through this process.
// Gives 0, kCopyNotHere (nothing written) where the system can't copy
// between these two files, or the errno of a failure.
constexpr int kCopyNotHere = -1;
int CopyInSystem(int fromFd, off_t at, int toFd, size_t n);
