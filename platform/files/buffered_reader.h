#pragma once
// The one buffered reader of the text files (text_file.h) and the raw lines
// (raw_lines.h): a file read with read(2) in blocks of kTextBufferSize
// bytes into a buffer its caller holds, the lines' bytes ending at the
// first Ctrl-Z. The buffer is the caller's because a text file writes
// through the same one.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kTextBufferSize = 256 * 1024;
constexpr uint8_t kCtrlZ = 0x1A;

// Where the reading of a buffer stands.
struct ReadWindow {
  size_t start = 0;       // the next byte to take
  size_t used = 0;        // the end of the lines' bytes held: the Ctrl-Z, once read
  size_t held = 0;        // the end of all bytes held (past a Ctrl-Z too)
  off_t bufAt = 0;        // where in the file buf[0] stands
  bool fileEnd = false;   // read(2) gave 0: the file has no more bytes
  bool markSeen = false;  // a Ctrl-Z was read: the lines end at `used`
};

// Moves the bytes not yet taken (from `start` on) to the buffer's front and
// reads the next block behind them (read(2), again when interrupted),
// looking for the first Ctrl-Z among the new bytes while none was seen.
// Gives 0, or the errno of the read that failed.
int ReadNextBlock(int fd, uint8_t* buf, ReadWindow& w);
// No more bytes of lines can come: a Ctrl-Z was read or the file ended.
inline bool LinesComplete(const ReadWindow& w) { return w.markSeen || w.fileEnd; }
