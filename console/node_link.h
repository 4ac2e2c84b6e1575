#pragma once
// The console's side of a node's socket: finding the node, connecting, and
// the listing row that the door sends first.
#include <string>

#include "platform/console_protocol.h"

struct NodeLink {
  int fd = -1;
  FrameReader frames;
  NodeListing listing;
};

// Writes "dialroll-console: " and the message to standard error.
void Complain(const std::string& message);
// Connects to node `suffix` in `dir` and reads its listing. On failure
// gives false and, in `why`, what the sysop is told.
bool OpenNodeLink(const std::string& dir, const std::string& suffix, NodeLink& link,
                  std::string& why);
// The caller's name (CP437) in UTF-8.
std::string CallerNameUtf8(const std::string& cp437);
