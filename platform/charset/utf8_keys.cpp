#include "platform/charset/utf8_keys.h"

#include <cstring>

namespace {

size_t Put(uint8_t* out, size_t at, const uint8_t* bytes, size_t n) {
  std::memcpy(out + at, bytes, n);
  return at + n;
}

}  // namespace

size_t Utf8KeysRead(Utf8Keys& k, const uint8_t* in, size_t n, uint8_t* out, int64_t nowMs) {
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    uint8_t b = in[i];
    // The bytes of the sequence so far, for a character that stays bytes.
    uint8_t before[4];
    size_t beforeCount = k.decoder.count;
    std::memcpy(before, k.decoder.held, beforeCount);
    Utf8Result r = Utf8Step(k.decoder, b);
    if (r.status == Utf8Status::NeedMore) {
      k.lastByteMs = nowMs;
      ++i;
    } else if (r.status == Utf8Status::NotUtf8) {
      written = Put(out, written, r.held, r.heldCount);
      if (!r.retry) ++i;  // else the byte begins afresh
    } else if (r.codePoint < 0x80 || r.cp437 >= 0x80) {
      out[written++] = r.codePoint < 0x80 ? b : static_cast<uint8_t>(r.cp437);
      ++i;
    } else {
      // A character CP437 lacks, or shows only in its control range.
      written = Put(out, written, before, beforeCount);
      out[written++] = b;
      ++i;
    }
  }
  return written;
}

int Utf8KeysWaitMs(const Utf8Keys& k, int64_t nowMs) {
  if (k.decoder.count == 0) return -1;
  int64_t left = k.lastByteMs + kUtf8KeyWaitMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}

size_t Utf8KeysSettle(Utf8Keys& k, uint8_t* out, int64_t nowMs) {
  if (Utf8KeysWaitMs(k, nowMs) != 0) return 0;
  Utf8Result r = Utf8Cut(k.decoder);
  return Put(out, 0, r.held, r.heldCount);
}
