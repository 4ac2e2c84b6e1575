#pragma once
// Writing a whole run of bytes to a descriptor.
#include <cstddef>

// Writes all `n` bytes to `fd`, going on after short writes and interrupted
// ones; false when a write fails or takes nothing.
bool WriteAll(int fd, const void* bytes, size_t n);

