#pragma once
// Inside the list store (list_store.h): the nodes' lock as the steps under
// it see it. The holder wrote its generation into the lock file when it
// took the lock (TakeListLock); before each step that changes a file it
// reads it again, from the file itself (posix_fadvise POSIX_FADV_DONTNEED
// first: a network file system's client would show its own cache).
#include <string>

#include "adder/list_store.h"

// 0 while the lock taken last is still this process's (or none is held),
// else 5 ("the nodes' lock was lost to another node"): the caller changes
// nothing more and stops; the journal lets the next holder finish or undo.
FileFailure ListLockCheck();

// The journal beside the lock: while the lock is held, its directory's
// descriptor from the lock's own walk (no walk again); else the walk of
// `journal` itself. Gives 0 or a DOS error; CloseJournalPlace after.
struct JournalPlace {
  int dirFd = -1;
  std::string name;
  bool owned = false;
};
FileFailure OpenJournalPlace(const CountedString& journal, JournalPlace& place);
void CloseJournalPlace(JournalPlace& place);
