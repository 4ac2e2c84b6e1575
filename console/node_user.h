#pragma once
// Whose node the console tool attaches to. Any user may serve a node of the
// BBS's number in a run directory of his own, and root's console tool finds
// every user's: root attaches to a node of another user only when that
// user is named (--user NAME, or DIALROLL_USER), and any other user only
// to his own.
#include <string>

#include "platform/files/host_failure.h"
#include "platform/host/console_tool_trust.h"

struct NodeUser {
  uid_t uid = 0;
  bool named = false;  // by --user or DIALROLL_USER; else the tool's own user
  std::string name;    // the user's name, or his number when he has none
};

// The user wanted: `option` (--user's value, or nullptr), else DIALROLL_USER
// when it is set and not empty, else the console tool's own user. A name the
// system does not know (a decimal uid counts as itself) gives false with
// the reason.
bool WantedNodeUser(const char* option, NodeUser& user, HostFailure& failure);
// "bbs" or, for a uid without a name, "uid 1234".
std::string NamedUser(uid_t uid);
