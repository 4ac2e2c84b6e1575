#pragma once
// The door's main flow: from the BBS environment check to the exit code.

// Runs the flow once and ends the program with its exit code.
[[noreturn]] void RunAdder(int argc, char** argv);

// True when the named file opens for reading and writing (and the name is
// not empty). The flow's one file operation that answers instead of stopping.
#include "platform/counted_string.h"
bool FileExists(const CountedString& name);
