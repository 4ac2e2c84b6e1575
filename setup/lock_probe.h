#pragma once
// The two halves of the sysop's proof that the machines of a board see
// each other's nodes' lock: one holds the lock as a door does, the other,
// on another machine, looks whether it is seen as held.
#include <string>

// The name each of the tool's diagnostics begins with (ToolDiagnostic).
constexpr char kSetupProgram[] = "dialroll-setup";

// Exit statuses of --probe-lock.
constexpr int kProbeHeld = 0;     // another node holds the lock
constexpr int kProbeFree = 1;     // nobody this machine can see holds it
constexpr int kProbeCantLook = 3; // the home or its lock file can't be used

// Takes the nodes' lock of `home` as a door does (waiting up to 30 s for
// a node that holds it, then writing the next generation into the lock
// file), says so on standard output, holds it `seconds`, lets go and says
// so. Gives 0, or 1 when it could not be taken (why on
// standard error).
int HoldNodesLock(const std::string& home, long seconds);
// Tries once to take the nodes' lock of `home` (F_OFD_SETLK, no wait),
// without changing anything, and lets go at once; says what it found.
// Gives kProbeHeld, kProbeFree or kProbeCantLook.
int ProbeNodesLock(const std::string& home);
