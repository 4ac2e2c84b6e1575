#pragma once
// Record locks on a whole file that belong to the process (POSIX locks): a
// lock survives exec, a child never inherits it, and it ends with the
// process, however that ends. Unlike the DOS file layer's lock, closing
// any descriptor of the file in this process ends it too.
#include <string>

#include "platform/files/host_failure.h"

// Tries once, without waiting, to lock the file open as `fd` for writing.
// True with `taken` false when another process holds a lock on it; false
// with the system's words in `failure` when the lock can't be tried.
bool TakeProcessLock(int fd, bool& taken, HostFailure& failure);
// Whether another process holds a lock on the file that would keep this
// one from taking it (`fd` may be open for reading only).
bool ProcessLockFree(int fd, bool& free, HostFailure& failure);
