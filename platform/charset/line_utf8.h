#pragma once
// A caller's line marked `utf8:`: the door's CP437 leaves as UTF-8 (bytes
// 00h-7Fh as they are, so controls and escape sequences act; 80h-FFh as
// their CP437 characters), and the caller's UTF-8 arrives as CP437, whole
// characters only: one that CP437 lacks or shows only in its control range
// (01h-1Fh, 7Fh), or bytes that are not UTF-8, go.
#include <cstddef>
#include <cstdint>

#include "platform/charset/cp437.h"

// Longest UTF-8 form of one CP437 byte.
constexpr size_t kUtf8PerCp437 = 3;

// Copies CP437 bytes into `out` (room `room`) as UTF-8, as far as whole
// characters fit: gives the bytes written and sets `taken` to the count of
// `in` bytes they hold.
size_t Cp437ToUtf8Into(const uint8_t* in, size_t n, uint8_t* out, size_t room,
                       size_t& taken);

// Turns `n` received bytes of UTF-8 into CP437 in place; gives how many are
// left at the front. A character cut between reads is put together from
// the decoder's state.
size_t Utf8ToCp437InPlace(Utf8Decoder& d, uint8_t* bytes, size_t n);
