#include "adder/list_lock.h"

#include "platform/dos_files.h"
#include "platform/platform.h"

int TakeListLock(const CountedString& lockName, const ListSharing& sharing,
                 bool (*keepWaiting)(), int& fd) {
  int err = PrivateOpenLock(View(lockName), sharing, fd);
  if (err != 0) return err;
  int64_t start = MonotonicMs();
  for (;;) {
    bool taken = false;
    err = DosTryLockExclusive(fd, taken);
    if (err == 0 && taken) return 0;
    if (err == 0 && !keepWaiting()) err = kListLockWaitEnded;
    if (err == 0 && MonotonicMs() - start >= kListLockWaitMs) err = kDosAccessDenied;
    if (err != 0) {
      DosClose(fd);
      fd = -1;
      return err;
    }
    PauseMs(kListLockRetryMs);
  }
}
