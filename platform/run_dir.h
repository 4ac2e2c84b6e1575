#pragma once
// The directory of the nodes' console sockets, and the rule that makes it
// safe to use: only its own user may reach a socket in it.
#include <string>

// DIALROLL_RUN_DIR; without it $XDG_RUNTIME_DIR/dialroll, or
// /tmp/dialroll-<uid> when that is unset too (an empty value counts as
// unset).
std::string ConsoleRunDir();

// Empty when `dir` is safe for this process's user: missing but creatable
// (its parent is a directory this user may write), or a directory (not a
// symbolic link) owned by this user with no group or other permission bits.
// Otherwise why it is not, in words for the sysop.
std::string RunDirProblem(const std::string& dir);
