#pragma once
// Turns the bytes of the sysop's terminal into PC key codes (scan code in
// the high byte, character code in the low byte), as the PC keyboard BIOS
// hands them out. Table-driven, the project's own; never fails on any input.
#include <cstddef>
#include <cstdint>

#include "platform/charset/cp437.h"
#include "platform/terminal/escape_scanner.h"
#include "platform/terminal/key_codes.h"

constexpr int kKeyQueueSize = 1024;

struct KeyDecoder {
  EscapeScanner escape;  // an escape sequence under way
  Utf8Decoder utf8;      // a UTF-8 character under way
  uint16_t queue[kKeyQueueSize];
  int head;
  int count;
};

void KeyDecoderInit(KeyDecoder& d);
// Feeds bytes; complete keys join the queue (a full queue drops new keys).
void KeyDecoderFeed(KeyDecoder& d, const uint8_t* bytes, size_t n);
// True while bytes are held that may still become part of a longer key
// (a lone ESC, the start of a sequence or of a UTF-8 character).
bool KeyDecoderAwaitingMore(const KeyDecoder& d);
// The short wait for more bytes ran out: a lone ESC becomes the Escape key
// (27), a cut-off sequence or UTF-8 character is dropped.
void KeyDecoderFlush(KeyDecoder& d);
// The next key, or kNoKey when the queue is empty; Take also removes it.
uint16_t KeyDecoderPeek(const KeyDecoder& d);
uint16_t KeyDecoderTake(KeyDecoder& d);
// Room for at least this many more keys (the caller reads no more bytes
// than there is room for, so nothing is dropped).
int KeyDecoderRoom(const KeyDecoder& d);
