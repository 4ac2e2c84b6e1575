#pragma once
// The lock that lets one node at a time rebuild the screens and change the
// lists: an exclusive lock on `dlroll.lck` in the home, a file of its own
// that gives others no permission (platform/files/private_file.h), so that no
// other user's lock on a list can hold the nodes up. Writers take it
// through LockListsInStep (list_recovery.h), never alone.
//
// On a network file system a lock can be lost without its holder knowing
// (a machine cut off longer than the file system's own time-out finds its
// lock given away). So the lock file carries a generation: the holder
// writes the next one into it as soon as it has the lock, and reads it
// again (ListLockCheck) before each step that changes a file; another
// node that took the lock meanwhile has written its own.
#include <cstdint>
#include <string>

#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"
#include "platform/files/private_file.h"

// How long a writer waits for another node to let go of the lock before it
// gives up with error 5, and how often it looks meanwhile.
constexpr int64_t kListLockWaitMs = 30000;
constexpr int kListLockRetryMs = 20;
// TakeListLock's answer when `keepWaiting` ended the wait.
constexpr int kListLockWaitEnded = -1;

// Takes the lock in the file `lockName` (created when missing), writes the
// next generation into it, and gives its descriptor in `fd`: the lock goes
// with it when it is closed (ReleaseListLock), or when the process ends.
// While another node holds it, looks again every kListLockRetryMs and asks
// `keepWaiting` each time: false ends the wait with kListLockWaitEnded
// (the door: a lost carrier or a hang-up signal). Gives 0,
// kListLockWaitEnded, 5 after kListLockWaitMs (or for a lock file refused
// by the private-file rules), or the DOS error of its opening. Nothing is
// changed but the lock file.
FileFailure TakeListLock(const CountedString& lockName, const ListSharing& sharing,
                         bool (*keepWaiting)(), int& fd);
// 0 while the lock taken last is still this process's (or none is held),
// else 5 ("the nodes' lock was lost to another node"): the caller changes
// nothing more and stops; the journal lets the next holder finish or undo.
FileFailure ListLockCheck();
// True once ListLockCheck found the lock lost, until the next is taken.
bool ListLockLost();
void ReleaseListLock(int fd);

// The journal beside the lock: while the lock is held, its directory's
// descriptor from the lock's own walk (no walk again); else the walk of
// `journal` itself. Gives 0 or a DOS error; CloseJournalDirectory after.
struct JournalPlace {
  int dirFd = -1;
  std::string name;
  bool owned = false;
};
FileFailure OpenJournalPlace(const CountedString& journal, JournalPlace& place);
void CloseJournalPlace(JournalPlace& place);
