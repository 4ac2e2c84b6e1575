#pragma once
// Text files by the DOS rules: a written line is its bytes and CR LF; a read
// line ends at CR (an LF right after it belongs to the line end), keeps at
// most 255 bytes and skips the rest; a Ctrl-Z ends the file for reading;
// opening for appending first cuts the file at the first Ctrl-Z among its
// last 128 bytes. Buffered in large blocks. Every operation gives 0 or a DOS
// error number.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

constexpr size_t kTextBufferSize = 256 * 1024;

struct TextFile {
  int fd = -1;
  bool writing = false;
  bool endSeen = false;  // a Ctrl-Z or the end of the file was reached
  size_t start = 0;      // reading: next byte in buf; writing: unused
  size_t used = 0;       // bytes held in buf
  int writeError = 0;    // writing: the first failed write, given again later
  // A replacing file is written under `tempPath` and renamed to `finalPath`
  // when it is closed.
  std::string tempPath;
  std::string finalPath;
  uint8_t buf[kTextBufferSize];
};

// Creates (or truncates) the file for writing.
int TextCreate(TextFile& f, std::string_view dosName);
// Opens the file for writing, creating it when it is missing; a file that
// exists by now (another node made it) keeps what it holds.
int TextCreateKeeping(TextFile& f, std::string_view dosName);
// Creates a new file for writing that replaces `dosName` whole when it is
// closed: written beside it under a temporary name, given the old file's
// permission bits, and renamed over it (the old name, found without regard
// to case) at close. A read-only target gives 5, a missing directory 3.
int TextCreateReplacing(TextFile& f, std::string_view dosName);
int TextOpenRead(TextFile& f, std::string_view dosName);
int TextOpenAppend(TextFile& f, std::string_view dosName);
// Sets `atEnd` when no more line can be read.
int TextAtEnd(TextFile& f, bool& atEnd);
int TextReadLine(TextFile& f, CountedString& line);
int TextWriteLine(TextFile& f, std::string_view line);
// Copies every line still to be read from `from` into `to`, as reading and
// writing them one by one would (cut at 255 bytes, CR LF ends), but moving
// lines that stay as they are in large runs. `writeFailed` tells whether
// an error came from writing rather than reading.
int TextCopyLines(TextFile& from, TextFile& to, bool& writeFailed);
// Writes what is buffered and closes; a replacing file takes its place now.
int TextClose(TextFile& f);
// Closes without finishing: a replacing file's temporary file is removed and
// the old file stays as it was.
void TextDiscard(TextFile& f);
