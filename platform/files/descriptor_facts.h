#pragma once
// What an open descriptor is: a regular file or a socket (and whether a
// caller could be on it), and which file it is; and whether it is a
// terminal.
#include <string>

#include "platform/files/same_file.h"

struct DescriptorFacts {
  bool open = false;      // the descriptor is open; only `why` is set otherwise
  std::string why;        // not open: the system's words
  bool regular = false;   // a regular file
  bool socket = false;
  bool stream = false;           // a socket of the stream type
  bool connectedStream = false;  // a socket: a stream with a peer
  FileIdentity file;
};
DescriptorFacts LookAtDescriptor(int fd);
// True when `fd` is a terminal.
bool IsTerminal(int fd);
