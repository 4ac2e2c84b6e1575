#pragma once
// dialroll-list prune --unanswered DAYS [--yes]: the entries whose board
// has stopped answering, listed or taken out.
#include "platform/charset/counted_string.h"

// The entries whose address dlroll.seen has tried at least twice, DAYS
// days or more apart, and that has not answered since DAYS days ago.
// Without `remove` they are listed and nothing changes; with it they are
// taken out as remove takes entries out. Gives the exit code.
int PruneUnanswered(const CountedString& home, int days, bool remove);
