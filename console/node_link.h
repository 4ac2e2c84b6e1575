#pragma once
// The console's side of a node's socket: finding the node, connecting, and
// the listing row that the door sends first.
#include <string>
#include <vector>

#include "platform/console_protocol.h"

struct NodeLink {
  int fd = -1;
  FrameReader frames;
  NodeListing listing;
  bool absent = false;  // after a failure: no door listens at the socket's path
};

// The console directories to look in (ConsoleRunDirsToSearch), in order,
// each judged by CheckRunDir before it is used: a missing one is skipped,
// an untrusted one too, with the reason on standard error. One directory
// reached by two names is used once.
enum class RunDirState { Trusted, Missing, Untrusted, Again };
struct RunDir {
  std::string path;
  RunDirState state = RunDirState::Missing;
};
struct RunDirs {
  std::vector<RunDir> dirs;
  bool untrusted = false;  // one was skipped as unsafe
};
RunDirs TrustedRunDirs();

// Writes "dialroll-console: " and the message to standard error.
void Complain(const std::string& message);
// Connects to node `suffix` in `dir` and reads its listing. On failure
// gives false and, in `why`, what the sysop is told; with `link.absent`
// set, `why` only says what is at the socket's path ("no PATH").
bool OpenNodeLink(const std::string& dir, const std::string& suffix, NodeLink& link,
                  std::string& why);
// The caller's name (CP437) in UTF-8.
std::string CallerNameUtf8(const std::string& cp437);
