#pragma once
// A list read line by line with every byte kept: the lines are those the
// door's reading counts (a line ends at CR, an LF right after it belongs to
// the line end, a Ctrl-Z ends the lines), but a line is never cut and its
// own line end is kept, so that a list can be written again with only some
// lines left out. What stands from a Ctrl-Z on is the file's tail, kept too.
#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/files/buffered_reader.h"
#include "platform/files/file_failure.h"
#include "platform/files/text_file.h"

// Read through the text files' buffered reader (buffered_reader.h).
struct RawLines {
  int fd = -1;
  ReadWindow in;
  uint8_t buf[kTextBufferSize];
};

// A piece of a line: the whole line, or a part of a line too long for the
// buffer (then the later pieces follow). Views into the buffer, good until
// the next call.
struct RawPiece {
  std::string_view text;  // the line's bytes, without its end
  std::string_view end;   // "\r\n", "\r", or "" at the end of the lines
  bool endsLine = false;  // this piece is the line's last
};

// Opens the file named by the DOS name `dosName` for reading. Gives 0 or
// a DOS error number.
FileFailure RawOpen(RawLines& r, std::string_view dosName);
void RawClose(RawLines& r);
// The next piece; `got` false (and 0) when no line is left.
FileFailure RawNextPiece(RawLines& r, RawPiece& piece, bool& got);
// After the last line: the next block of the tail (the Ctrl-Z and all that
// follows it); `got` false at the file's end.
FileFailure RawNextTail(RawLines& r, std::string_view& bytes, bool& got);
// Where in the file the next piece starts.
off_t RawOffset(const RawLines& r);
// The file's size now.
FileFailure RawSize(const RawLines& r, off_t& size);
// Writes the file's bytes from `from` up to `end` to `to` as they are.
FileFailure RawCopyRange(const RawLines& r, off_t from, off_t end, TextFile& to);
