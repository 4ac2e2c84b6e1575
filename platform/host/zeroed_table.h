#pragma once
// A large zeroed table of 64-bit words for a lookup that touches it at
// random: its pages come two megabytes at a time where the kernel can,
// so that filling it takes few page faults and few TLB misses.
#include <cstddef>
#include <cstdint>

struct ZeroedTable {
  uint64_t* words = nullptr;
  size_t count = 0;
};

// `count` words, all 0; false when the memory can't be had.
bool OpenZeroedTable(ZeroedTable& t, size_t count);
void CloseZeroedTable(ZeroedTable& t);
