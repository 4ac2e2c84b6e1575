#pragma once
#include "console/node_user.h"

// Attaches this terminal to node `suffix`: the node's screen is drawn on
// standard output, and what is typed on standard input goes to the door as
// the sysop's keys. Gives the exit code.
// Only a node of `wanted` is attached to.
int AttachToNode(const char* suffix, const NodeUser& wanted);
