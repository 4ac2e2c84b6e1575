#pragma once
// Closing descriptors in a process of their own, for a caller that should
// not wait for it: the last close of a large file whose name is gone gives
// its space back, which takes a while (some 35 ms for 100 MB on ext4).
#include <cstddef>

// Closes `fds` (a -1 among them is skipped) in a detached child process
// (fork twice, setsid) that holds nothing else of the caller: no other
// descriptor (close_range: no lock, no terminal, no pipe a reader waits on
// to end) and no session. The caller's
// own copies are closed at once. Where no child can be made, they are
// closed here. A kill of the child gives the space back all the same: the
// files have no names left to be found by.
void CloseInBackground(const int* fds, size_t count);
