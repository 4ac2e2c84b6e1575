#pragma once
// Plain steps on an open descriptor that is no DOS file: a socket, a
// terminal, a line or a lock file.
#include <string>

#include "platform/files/host_failure.h"

// Closes `fd`; what the close says is not asked for.
void CloseDescriptor(int fd);
// A second descriptor of the same open file, open across exec whatever
// the first one is (dup). False with the system's words in `failure`.
bool DuplicateDescriptor(int fd, int& copy, HostFailure& failure);
// Keeps `fd` open in the program this process execs (a bare fcntl: safe
// between fork and exec).
void KeepOpenAcrossExec(int fd);
