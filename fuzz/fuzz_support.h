#pragma once
// What the fuzz targets share: a finding that stops the run, and split
// points for feeding one input in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A finding: says what disagreed and aborts, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                         \
  do {                                                                \
    if (!(cond)) {                                                    \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  ",      \
                   __FILE__, __LINE__, #cond);                        \
      std::fprintf(stderr, __VA_ARGS__);                              \
      std::fprintf(stderr, "\n");                                     \
      std::abort();                                                   \
    }                                                                 \
  } while (0)

// A small generator whose seed comes from the input itself, so that a
// finding replays with the same split points.
struct SplitRandom {
  uint64_t state;
  explicit SplitRandom(const uint8_t* data, size_t size) : state(0x9E3779B97F4A7C15ull) {
    for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3ull;
  }
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

// Random piece lengths that add up to `size`: mostly short, now and then a
// long one.
inline std::vector<size_t> RandomPieces(SplitRandom& r, size_t size) {
  std::vector<size_t> pieces;
  while (size > 0) {
    size_t most = r.Below(4) == 0 ? size : (size < 8 ? size : 8);
    size_t n = 1 + r.Below(most);
    pieces.push_back(n);
    size -= n;
  }
  return pieces;
}

// Bytes for a message, with what is not printable escaped.
inline std::string Printable(const std::string& bytes, size_t limit = 200) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}
