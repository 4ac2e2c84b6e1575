#pragma once
// F5 shells out for the sysop, F6 runs the BBS's user editor on the
// caller's record; a program that can't be started ends the door.
#include <cstdint>
#include <string_view>

#include "platform/charset/counted_string.h"

// The BBS's user editor, in the home directory.
inline constexpr std::string_view kUserEditorName = "usered.exe";

void DosShell();
void RunUserEditor();
