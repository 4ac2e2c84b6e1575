#pragma once
// The console tool's waits for its node's socket and the sysop's keys, and
// the resizes of the sysop's terminal (SIGWINCH), told to the door as they
// come.
#include <cstddef>
#include <string>

#include "platform/files/host_failure.h"

// From now on SIGWINCH is blocked (sigprocmask) but during WaitToRead's
// ppoll, which it ends, so that none is missed between a look at
// TakeResize and the next wait.
void WatchResizes();
// True once after each resize (or several) that came.
bool TakeResize();
// Waits until one of the `count` descriptors `fds` (at most 4; -1 stands
// for none) has bytes to read or its end, for at most `timeoutMs` (-1:
// no limit). True when the wait ended: `ready[i]` set for each that has;
// none when the time ran out (`timedOut`) or a signal came. False with the
// system's words in `failure` when it could not wait.
bool WaitToRead(const int* fds, bool* ready, size_t count, int timeoutMs, bool& timedOut,
                HostFailure& failure);
