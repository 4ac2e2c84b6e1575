#pragma once
// Text files by the DOS rules: a written line is its bytes and CR LF; a read
// line ends at CR (an LF right after it belongs to the line end), keeps at
// most 255 bytes and skips the rest; a Ctrl-Z ends the file for reading;
// appending writes from the first Ctrl-Z among the file's last 128 bytes
// on, and cuts the file behind the new bytes once they are written.
// Read and written in blocks of kTextBufferSize bytes (buffered_reader.h).
// Names are walked on descriptors (file_walk.h: a symbolic link another
// user may have planted is not followed), files opened without waiting (a
// named pipe nobody reads gives 5) and judged on their descriptors. Every operation gives 0 or a DOS error number.
//
// The record of an open file is in text_file_record.h; creating a file
// that replaces another whole, in text_file_replace.h.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"
#include "platform/files/text_file_record.h"
#include "platform/files/text_file_replace.h"

// Creates (or truncates) the file for writing.
FileFailure TextCreate(TextFile& f, std::string_view dosName);
// Opens the file for writing, creating it when it is missing; a file that
// exists by now (another node made it) keeps what it holds.
FileFailure TextCreateKeeping(TextFile& f, std::string_view dosName);
FileFailure TextOpenRead(TextFile& f, std::string_view dosName);
// The size of an open file as it stands (0 when it can't be told).
uint64_t TextSizeNow(const TextFile& f);

// What a list held before a line was appended, so that the append can be
// taken back whole: where the new bytes go (the first Ctrl-Z of the last
// 128 bytes, else the end), the bytes from there to the old end (the
// tail), and where the new bytes ended.
struct AppendMark {
  bool set = false;
  std::string path;  // for messages
  int fd = -1;       // the list itself, as the append opened it, till cut back or cut
  off_t cut = 0;
  size_t tailSize = 0;
  uint8_t tail[128];
  off_t end = 0;            // where the new bytes end, once closed
  bool cutPending = false;  // the tail reaches past `end`: TextCutAppendEnd
};
// Opens for appending. Nothing is cut yet: the new bytes are written over
// a Ctrl-Z tail, and the file is cut at their end only once they are
// written, so that a failed write never loses the tail. With a mark
// (filled before anything changes), the close leaves a shorter new end
// marked by a Ctrl-Z, for TextCutAppendEnd; without one the close cuts.
FileFailure TextOpenAppend(TextFile& f, std::string_view dosName, AppendMark& mark);
FileFailure TextOpenAppend(TextFile& f, std::string_view dosName);
// Gives the file the length and the bytes it had before the append; a
// mark that was never set changes nothing. Tail bytes that a file size
// limit keeps it from writing back were never written over either.
FileFailure TextCutBack(AppendMark& mark);
// Cuts the file at the end of the appended bytes, where the old tail
// reached past them; the append can't be taken back after this. A cut
// that fails leaves a Ctrl-Z there, which ends the file for reading, and
// gives its DOS error.
FileFailure TextCutAppendEnd(AppendMark& mark);
// True when TextCutAppendEnd has a cut to make.
bool TextCutDue(const AppendMark& mark);
// Lets go of the mark with nothing cut or put back.
void TextLetGoOfMark(AppendMark& mark);
// Sets `atEnd` when no more line can be read.
FileFailure TextAtEnd(TextFile& f, bool& atEnd);
FileFailure TextReadLine(TextFile& f, CountedString& line);
FileFailure TextWriteLine(TextFile& f, std::string_view line);
// Copies every line still to be read from `from` into `to`, as reading and
// writing them one by one would (cut at 255 bytes, CR LF ends), but moving
// lines that stay as they are in large runs. `writeFailed` tells whether
// an error came from writing rather than reading.
FileFailure TextCopyLines(TextFile& from, TextFile& to, bool& writeFailed);
// The same for the next `count` lines only (fewer when the file ends);
// `copied` tells how many.
FileFailure TextCopySomeLines(TextFile& from, TextFile& to, uint64_t count,
                              bool& writeFailed, uint64_t& copied);
// Reading: every byte of the file from the next one to read on is also
// written to `to` as it stands, as the reading takes it, so that one pass
// over a list makes both its screen and its new copy. TextTeeRest, once
// the reading has ended, adds the bytes it never took (from a Ctrl-Z on).
// Errors of writing to `to` are given by `to` (TextFinish).
void TextTeeFrom(TextFile& from, TextFile& to);
FileFailure TextTeeRest(TextFile& from);
// Writes bytes as they are, with no line end: a list rewritten line for
// line keeps each kept line's own bytes and end.
FileFailure TextWriteBytes(TextFile& f, const void* bytes, size_t size);
// Writes what is buffered and closes; a replacing file takes its place now
// (TextPutInPlace, if it has not yet), and the old one is gone for good
// (an exchanged one: unlinkat of the hidden name it was exchanged to).
FileFailure TextClose(TextFile& f);
// Closes without finishing: a replacing file's new bytes are removed and
// the old file stands as it was (see TextPutInPlace).
void TextDiscard(TextFile& f);
// Closes without changing any file: what a writer does that lost the
// nodes' lock. A hidden file it made stays, for the leftover rule.
void TextAbandon(TextFile& f);
