#pragma once
// The console tool's side of a node's socket: finding the node, connecting, and
// the listing row that the door sends first.
#include <string>
#include <vector>

#include "platform/files/host_failure.h"
#include "platform/host/console_tool_trust.h"
#include "platform/wire/console_protocol.h"

struct NodeLink {
  int fd = -1;
  FrameReader frames;
  NodeListing listing;
  bool absent = false;  // after a failure: no door listens at the socket's path
  bool untrusted = false;  // after a failure: it runs as another user than the directory's
  // The process listening on the socket, as the kernel gives it
  // (SO_PEERCRED), not as the node's listing says.
  uid_t user = 0;
  pid_t pid = 0;
};

// The console directories to look in (ConsoleRunDirsToSearch; for root
// without DIALROLL_RUN_DIR every user's as well, EveryUsersRunDirs), in
// order, each judged by ConsoleTrustsRunDir before it is used: a missing
// one is skipped, an untrusted one too, with the reason on standard error.
// One directory reached by two names is used once.
enum class RunDirState { Trusted, Missing, Untrusted, Again };
struct RunDir {
  std::string path;
  RunDirState state = RunDirState::Missing;
  uid_t owner = 0;  // Trusted: its owner, whom its nodes must run as
};
struct RunDirs {
  std::vector<RunDir> dirs;
  bool untrusted = false;  // one was skipped as unsafe
  bool everyUser = false;  // root's search of every user's directories
  size_t ownDirs = 0;      // the first ones: this user's (ConsoleRunDirsToSearch)
};
RunDirs TrustedRunDirs();

// The name each of the tool's diagnostics begins with (ToolDiagnostic).
constexpr char kConsoleProgram[] = "dialroll-console";

// Connects to node `suffix` in `dir`, makes sure that the process
// listening there runs as the directory's owner, and reads its listing.
// On failure gives false and, in `failure`, what the sysop is told; with
// `link.absent` set, `failure` only says what is at the socket's path ("no
// PATH").
bool OpenNodeLink(const RunDir& dir, const std::string& suffix, NodeLink& link,
                  HostFailure& failure);
