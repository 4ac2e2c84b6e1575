#pragma once
// Lines the door connects to: `tcp:HOST:PORT` and `unix:PATH`, where the BBS
// waits to bridge its caller to the door.
#include <string>

#include "platform/files/host_failure.h"
#include "platform/wire/line_name.h"

constexpr int kConnectLimitMs = 5000;

// Connects to the line `name` (a Tcp or Unix form) within the time limit.
// Gives the connected stream socket (close-on-exec) in `fd`, or false with
// the reason.
bool ConnectLine(const LineName& name, int& fd, HostFailure& failure);
