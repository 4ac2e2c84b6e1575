#pragma once
// Opening a host path (no DOS name) as the sysop's tools need it. Every
// descriptor is close-on-exec (O_CLOEXEC), and a terminal opened here never
// becomes the process's controlling terminal (O_NOCTTY). On failure each
// gives false with the system's words in `failure`.
#include <string>

#include "platform/files/host_failure.h"

// A regular file for reading, walked on descriptors (file_walk.h: a link
// another user may have planted is not followed) and looked at before it
// is opened, so that no device or pipe is opened at all; the descriptor
// opened is looked at again (fstat). False with the reason ("is not a
// regular file", the system's words) otherwise.
bool OpenRegularToRead(const std::string& path, int& fd, HostFailure& failure);
// A caller's line device (a terminal) for reading and writing, without
// waiting (O_NONBLOCK), kept open across exec (no O_CLOEXEC) for the
// program that takes it over.
bool OpenLineToHandOver(const std::string& path, int& fd, HostFailure& failure);
// For writing, without waiting (O_NONBLOCK; a device such as a serial line).
bool OpenToWriteAtOnce(const std::string& path, int& fd, HostFailure& failure);
