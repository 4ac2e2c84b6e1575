#include "adder/list_lock.h"

#include "adder/error_stop.h"
#include "door/caller_io.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

int TakeListLock(const CountedString& listName) {
  int fd = -1;
  CheckDos(DosOpenReadWrite(View(listName), fd), Place::ListLock);
  int64_t start = MonotonicMs();
  for (;;) {
    bool taken = false;
    CheckDos(DosTryLockExclusive(fd, taken), Place::ListLock);
    if (taken) return fd;
    if (!CarrierPresent()) EndOnLostCarrier();
    if (MonotonicMs() - start >= kListLockWaitMs)
      ErrorStop(kDosAccessDenied, static_cast<uint16_t>(Place::ListLock));
    PauseMs(kListLockRetryMs);
  }
}
