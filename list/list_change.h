#pragma once
// The sysop's changes to the lists, each under the door's lock of the
// lists and by the door's own rebuild: both lists and both screens change,
// or nothing does.
#include "adder/list_store.h"
#include "platform/charset/counted_string.h"

// Takes the entries numbered `numbers` (from 1, ascending, each once) out
// of both lists and rebuilds both screens from what remains; prints each
// entry taken out. Refused, with nothing changed, when a number is past
// the lists' end or the lists' row counts differ. Gives the exit code.
int RemoveEntries(const CountedString& home, const RowNumbers& numbers);
// The same, with the entries chosen under the lock by `choose` (which
// gives an exit code, and may leave `numbers` empty: nothing is done).
int RemoveChosenEntries(const CountedString& home, RowNumbers numbers,
                        int (*choose)(const CountedString& home, RowNumbers& numbers));

// Rebuilds both screens from the lists as they stand.
int RebuildScreens(const CountedString& home);

// Takes the lock of the lists, waiting for another node as the door does,
// and puts the lists in step from a record a killed writer left. False
// (and the refusal written) when that could not be done.
bool LockLists(const CountedString& home, ListGuard& guard);
