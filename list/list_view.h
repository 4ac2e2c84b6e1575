#pragma once
// The sysop's look at the lists: nothing is written, no lock is taken.
#include "platform/charset/counted_string.h"

// Every entry of the plain list, numbered from 1, one a line, as
// EntryText shows it; with `raw`, the rows as stored (CP437, CR LF),
// without numbers. Gives the exit code.
int ShowList(const CountedString& home, bool raw);

// Exit 0 when the two lists are in step; else a line on standard output
// for each place where they are not, and 1.
int CheckLists(const CountedString& home);
