#include "adder/list_lock.h"

#include <string>

#include "door/home_files.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_walk.h"
#include "platform/files/hidden_names.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLockHeldReason = "another node has held the lock for 30 seconds";
static_assert(kListLockWaitMs == 30000, "the reason names the wait");
constexpr const char* kLockLostReason = "the nodes' lock was lost to another node";

// The lock held, and the generation this process wrote into it.
int heldFd = -1;
int heldDirFd = -1;  // the directory the lock file stands in
std::string heldGeneration;
bool lost = false;

// The generation's form: the number, then who wrote it (host and process),
// so that two holders never write the same text even when one of them read
// a stale number.
constexpr size_t kGenerationMax = 128;

uint64_t NumberOf(const std::string& text) {
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string NextGeneration(const std::string& now) {
  std::string text = std::to_string(NumberOf(now) + 1) + " " + NewHiddenSuffix();
  text.resize(kGenerationMax - 1, ' ');
  return text + "\n";
}

FileFailure WriteGeneration(int fd) {
  std::string now;
  FileFailure err = DosReadFreshAt(fd, 0, kGenerationMax, now);
  if (err != 0) return err;
  heldGeneration = NextGeneration(now);
  return DosWriteAt(fd, 0, heldGeneration);
}

}  // namespace

FileFailure TakeListLock(const CountedString& lockName, const ListSharing& sharing,
                         bool (*keepWaiting)(), int& fd) {
  int dirFd = -1;
  FileFailure err = PrivateOpenLock(View(lockName), sharing, fd, dirFd);
  if (err != 0) return err;
  int64_t start = MonotonicMs();
  for (;;) {
    bool taken = false;
    err = DosTryLockExclusive(fd, taken);  // F_OFD_SETLK, no wait
    if (err == 0 && taken) {
      err = WriteGeneration(fd);
      if (err == 0) {
        heldFd = fd;
        heldDirFd = dirFd;
        lost = false;
        return 0;
      }
    }
    if (err == 0 && !keepWaiting()) err = kListLockWaitEnded;
    if (err == 0 && MonotonicMs() - start >= kListLockWaitMs)
      err = FileFailedBecause(kDosAccessDenied, kLockHeldReason);
    if (err != 0) {
      DosClose(fd);
      DosClose(dirFd);
      fd = -1;
      return err;
    }
    PauseMs(kListLockRetryMs);
  }
}

FileFailure ListLockCheck() {
  if (heldFd < 0) return 0;
  std::string now;
  // Another machine's node writes its generation there: what this
  // machine's cache of the file holds says nothing about it (read past it,
  // posix_fadvise POSIX_FADV_DONTNEED).
  if (DosReadFreshAt(heldFd, 0, kGenerationMax, now) != 0 || now != heldGeneration) {
    lost = true;
    return FileFailedBecause(kDosAccessDenied, kLockLostReason);
  }
  return 0;
}

bool ListLockLost() { return lost; }

void ReleaseListLock(int fd) {
  if (fd >= 0 && fd == heldFd) {
    heldFd = -1;
    heldGeneration.clear();
    DosClose(heldDirFd);
    heldDirFd = -1;
    WalkKeepDirectories(false);
  }
  DosClose(fd);
}

FileFailure OpenJournalPlace(const CountedString& journal, JournalPlace& place) {
  place = JournalPlace{};
  if (heldDirFd >= 0) {
    place.dirFd = heldDirFd;
    place.name = kJournalFileName;
    return 0;
  }
  place.owned = true;
  return PrivateOpenDirectory(View(journal), place.dirFd, place.name);
}

void CloseJournalPlace(JournalPlace& place) {
  if (place.owned) DosClose(place.dirFd);
  place = JournalPlace{};
}
