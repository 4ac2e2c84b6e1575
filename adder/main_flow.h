#pragma once
// The door's main flow: from the BBS environment check to the exit code.

// The door's state as a whole back to its values at the start of the
// process, for a process that runs the door more than once (the tests and
// the fuzz targets, over the fake): the flow's own (the list file it makes
// is closed), the list store's, the stop's, and every state variable of
// the door services (door/).
void ResetAdderState();

// Runs the flow once and ends the program with its exit code.
[[noreturn]] void RunAdder(int argc, char** argv);
