#pragma once
// Lines the door connects to: `tcp:HOST:PORT` and `unix:PATH`, where the BBS
// waits to bridge its caller to the door.
#include <string>

#include "platform/files/host_failure.h"
#include "platform/wire/line_name.h"

constexpr int kConnectLimitMs = 5000;

// Connects to the line `name` within the time limit: for Tcp,
// getaddrinfo_a(3) for the host, then a non-blocking connect(2) to each
// address in turn, awaited with poll(2); for Unix, connect(2) on an
// AF_UNIX socket, tried again while the listener's queue is full (EAGAIN).
// `giveUp` is asked whenever a wait is woken early (EINTR) and between the
// tries: true ends the attempt (the door: SIGHUP or SIGTERM). Gives the
// connected stream socket (SOCK_CLOEXEC) in `fd`, or false with the reason.
bool ConnectLine(const LineName& name, bool (*giveUp)(), int& fd, HostFailure& failure);
