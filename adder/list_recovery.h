#pragma once
// Inside the list store (list_store.h): both lists in step before anything
// is added. Under the lock, a record that a killed writer left in the
// journal is finished or taken back (LockListsInStep runs it). A writer
// that changes the lists in another way than an append or a removal gives
// its record a JournalKind of its own and RecoverLists a case for it.
#include "adder/list_store.h"

// The recovery changes a list only from a state an interrupted writer
// leaves, and only the bytes or files its record names:
// - an append: each list holds its old bytes at the recorded place (the
//   old size), or the row (whole or its front) at the recorded place, with
//   the old tail behind it or cut behind the row. When either list has
//   the whole row, both get it there and are cut right behind it (pwrite,
//   ftruncate); else each list gets its old tail and size back;
// - a removal (rows taken out): each list is the old one (the new one
//   whole under the recorded hidden name beside it) or the new one (the
//   old one beside it, or nothing); each new list that does not stand in
//   its place yet is renamed there (renameat), and the old list beside it
//   removed (unlinkat).
// The screens are due then, and the record is removed. A list in any
// other state (edited or added to since), or a record of no form this
// door knows, changes nothing: the record is set aside (Recovery::SetAside,
// renameat2(RENAME_NOREPLACE)). Then (record or none) the hidden files
// beside the lists whose makers have ended go: a removal killed before its
// record was written left them. Gives 0 or the DOS error of the step that
// failed (the record then stays, for the next writer).
FileFailure RecoverLists(const ListFiles& files, const ListSharing& sharing,
                 Recovery& done);
