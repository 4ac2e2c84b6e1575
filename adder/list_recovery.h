#pragma once
// Both lists in step before anything is added: under the lock, a record
// that a killed writer left in the journal is finished or taken back.
//
// How a writer of the lists uses this (the door, and dialroll-list):
//   ListFiles files = ListFilesIn(home);
//   ListGuard guard;
//   FileFailure err = LockListsInStep(files, KeepWaiting, guard);
//   // err: 0, kListLockWaitEnded, or a DOS error at guard.failedAt
//   ... change the lists; before the first change, write a journal record
//   ... (PrivateWriteNewAt on OpenJournalPlace, list_lock.h) from which
//   ... RecoverLists can finish or take back the change, and remove it
//   ... (PrivateRemoveAt) once the screens stand; ListLockCheck before
//   ... each step that changes a file ...
//   UnlockLists(guard);
// A writer that changes the lists in another way than an append gives its
// record a JournalKind of its own and RecoverLists a case for it.
#include "adder/list_journal.h"
#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"
#include "platform/files/private_file.h"

// The home's files of the lists.
struct ListFiles {
  CountedString lists[2];  // "dlroll.!sc" (plain), "dlroll.!ns" (ANSI)
  CountedString lock;      // "dlroll.lck"
  CountedString journal;   // "dlroll.jnl"
};
ListFiles ListFilesIn(const CountedString& home);

// What RecoverLists found and did.
enum class Recovery {
  None,       // no record
  Dropped,    // a torn record: no list had changed yet
  TakenBack,  // neither list had the row: both are as they were before it
  Finished,   // a list had the row: both have it now, the screens are due
  SetAside,   // a record of no known form, or a list in no state that an
              // interrupted writer leaves: nothing changed, the record was
              // renamed dlroll.jnl.YYYYMMDD-hhmmss, one line tells the sysop
};

// The recovery changes a list only from a state an interrupted writer
// leaves, and only the bytes or files its record names:
// - an append: each list holds its old bytes at the recorded place (the
//   old size), or the row (whole or its front) at the recorded place, with
//   the old tail behind it or cut behind the row. When either list has
//   the whole row, both get it there and are cut right behind it; else
//   each list gets its old tail and size back;
// - a removal (rows taken out): each list is the old one (the new one
//   whole under the recorded hidden name beside it) or the new one (the
//   old one beside it, or nothing); each new list that does not stand in
//   its place yet is renamed there, and the old list beside it removed.
// The screens are due then, and the record is removed. A list in any
// other state (edited or added to since), or a record of no form this
// door knows, changes nothing: the record is set aside (Recovery::SetAside).
// Then (record or none) the hidden files beside the lists whose makers
// have ended go: a removal killed before its record was written left them.
// Gives 0 or the DOS error of the step that failed (the record then stays,
// for the next writer).
FileFailure RecoverLists(const ListFiles& files, const ListSharing& sharing,
                         Recovery& done);

enum class ListStep { Lock, Recovery };
struct ListGuard {
  int lockFd = -1;
  ListSharing sharing;  // for the journal and the lock file
  Recovery recovered = Recovery::None;
  ListStep failedAt = ListStep::Lock;
};

// The one way to start changing the lists: takes the lock (TakeListLock,
// with `keepWaiting`), then RecoverLists. Gives 0 with the lock held, or
// kListLockWaitEnded or a DOS error (and where) with no lock held.
FileFailure LockListsInStep(const ListFiles& files, bool (*keepWaiting)(), ListGuard& guard);
void UnlockLists(ListGuard& guard);
