#pragma once
// F5 shells out for the sysop, F6 runs the BBS's user editor on the
// caller's record; a program that can't be started ends the door.
#include <cstdint>

#include "platform/charset/counted_string.h"

void DosShell();
void RunUserEditor();
