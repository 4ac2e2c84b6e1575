#pragma once
// Writing a whole run of bytes to a descriptor.
#include <cstddef>

// Writes all `n` bytes to `fd`, going on after short writes and interrupted
// ones; false when a write fails or takes nothing.
bool WriteAll(int fd, const void* bytes, size_t n);

// The same for a file of the home opened without waiting (O_NONBLOCK): a
// named pipe or a device that takes nothing is waited for (poll) at most
// kStallLimitMs at a time, and kPipeWaitBudgetMs in all over the life of
// the process, so that a door or tool holding the nodes' lock (30 s) never
// waits longer than that; then false with errno ETIMEDOUT.
constexpr int kStallLimitMs = 5000;
constexpr int kPipeWaitBudgetMs = 25000;
bool WriteAllToFile(int fd, const void* bytes, size_t n);
