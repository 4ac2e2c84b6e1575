#pragma once
// Nodes for a door that is its own telnet port, where no BBS numbers the
// callers: each running door holds a lock on its node's file in the home,
// pcedoor.lk<NODE>, and a new door takes the lowest node nobody holds.
#include <string>

#include "platform/files/host_failure.h"

struct NodeRange {
  long first = 0;
  long last = 0;
};

// "A-B" with 1 <= A <= B <= 65535.
bool ParseNodeRange(const char* text, NodeRange& range);

// Takes the lowest free node of `range` and holds it for this process and
// the program it execs: the lock's descriptor stays open across exec
// (FD_CLOEXEC cleared) and the lock (F_SETLK) goes with the process, so
// it ends when the door ends, however
// it ends, and no program the door starts holds it. Gives the node in
// `node`, 0 when all are held; false with the reason when a lock file
// can't be opened. With `peek` the node is only found, and not held.
bool TakeFreeNode(const NodeRange& range, bool peek, long& node, HostFailure& failure);

// Tells the caller on `line` (any line form) that every node is held.
void TellAllNodesBusy(const std::string& line);
