#pragma once
// Reading what a descriptor holds now: a socket, a terminal, a pipe or a
// file read whole, a block at a time.
#include <cstddef>
#include <string>

#include "platform/files/host_failure.h"

struct StreamRead {
  size_t got = 0;      // the bytes read
  bool ended = false;  // the end of the input: nothing more will come
};

// Reads up to `size` bytes. True with the bytes in `read.got`; none when a
// signal came first or a non-blocking descriptor has none now, or at the
// end of the input (`read.ended`). False with the system's words in `failure`
// when the read fails.
bool ReadSome(int fd, void* bytes, size_t size, StreamRead& read, HostFailure& failure);
