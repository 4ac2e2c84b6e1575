#pragma once
// dialroll-list dupes: the groups of entries that look like one board.
#include "platform/charset/counted_string.h"

// One paragraph a group (entries linked by the same folded name, address
// or telephone digits, directly or through others), each entry on a line
// of its own as show prints it. Exit 0 when there is none, 1 when there
// are some; nothing is changed.
int ShowDupes(const CountedString& home);
