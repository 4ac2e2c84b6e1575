#include "adder/list_lock.h"

#include "adder/error_stop.h"
#include "door/caller_io.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLockHeldReason = "another node has held its lock for 30 seconds";
static_assert(kListLockWaitMs == 30000, "the reason names the wait");

}  // namespace

int TakeListLock(const CountedString& listName) {
  int fd = -1;
  CheckDos(DosOpenReadWrite(View(listName), fd), Place::ListLock, View(listName));
  int64_t start = MonotonicMs();
  for (;;) {
    bool taken = false;
    CheckDos(DosTryLockExclusive(fd, taken), Place::ListLock, View(listName));
    if (taken) return fd;
    if (!CarrierPresent()) EndOnLostCarrier();
    if (MonotonicMs() - start >= kListLockWaitMs)
      ErrorStopOnFile(kDosAccessDenied, Place::ListLock, View(listName), kLockHeldReason);
    PauseMs(kListLockRetryMs);
  }
}
