#pragma once
// The door's main flow: from the BBS environment check to the exit code.

// The flow's own state back to its start: the list file it makes is
// closed.
void ResetMainFlow();

// Runs the flow once and ends the program with its exit code.
[[noreturn]] void RunAdder(int argc, char** argv);
