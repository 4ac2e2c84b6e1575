/*
 * Polls for an exclusive lock without blocking, so that between tries it can notice a caller who
 * is gone or a wait grown too long.
 */
#include "adder/list_lock.h"

#include "platform/files/dos_files.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLockHeldReason = "another node has held the lock for 30 seconds";
static_assert(kListLockWaitMs == 30000, "the reason names the wait");

}  // namespace

int TakeListLock(const CountedString& lockName, const ListSharing& sharing,
                 bool (*keepWaiting)(), int& fd) {
  int err = PrivateOpenLock(View(lockName), sharing, fd);
  if (err != 0) return err;
  int64_t start = MonotonicMs();
  for (;;) {
    bool taken = false;
    err = DosTryLockExclusive(fd, taken);
    if (err == 0 && taken) return 0;
    // Asked only after a failed try, so a free lock is taken without consulting `keepWaiting`; its
    // refusal takes precedence over the timeout.
    if (err == 0 && !keepWaiting()) err = kListLockWaitEnded;
    if (err == 0 && MonotonicMs() - start >= kListLockWaitMs)
      err = FileFailedBecause(kDosAccessDenied, kLockHeldReason);
    if (err != 0) {
      DosClose(fd);
      fd = -1;
      return err;
    }
    PauseMs(kListLockRetryMs);
  }
}
