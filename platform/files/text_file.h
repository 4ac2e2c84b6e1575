#pragma once
// Text files by the DOS rules: a written line is its bytes and CR LF; a read
// line ends at CR (an LF right after it belongs to the line end), keeps at
// most 255 bytes and skips the rest; a Ctrl-Z ends the file for reading;
// appending writes from the first Ctrl-Z among the file's last 128 bytes
// on, and cuts the file behind the new bytes once they are written.
// Buffered in large blocks. A symbolic link that another user may have
// planted (owned by neither the door's user nor root, in a directory that
// others may write) is not followed. Every operation gives 0 or a DOS
// error number.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset/counted_string.h"

constexpr size_t kTextBufferSize = 256 * 1024;

// How a replacing file (a new screen) comes to stand where the old one
// stood. It is written whole first: under no name where the file system
// allows (nothing is left behind if the door is killed), else under a
// hidden temporary name beside the old one.
struct ReplaceState {
  enum class Placed { No, Exchanged, Renamed, Written };
  std::string finalPath;  // the file replaced (a symbolic link's target)
  std::string tempPath;   // the hidden name it is, or will be, linked under
  int oldFd = -1;         // the old file, kept open once it is exchanged
  bool active = false;    // this is a replacing file
  bool unnamed = false;   // the file has no name yet
  bool hadOld = false;    // a file stood at `finalPath`
  // The old file's owner, group or links can't be kept by a new file, or
  // its directory can't take one: the finished bytes are written over it.
  bool inPlace = false;
  Placed placed = Placed::No;
  off_t reserved = 0;     // room made ahead (TextReserve), till finished
};

struct AppendMark;

struct TextFile {
  int fd = -1;
  bool writing = false;
  bool endSeen = false;  // a Ctrl-Z or the end of the file was reached
  size_t start = 0;      // reading: next byte in buf; writing: unused
  size_t used = 0;       // bytes held in buf
  int writeError = 0;    // writing: the first failed write, given again later
  // An append that began at a Ctrl-Z: where the old bytes behind it end
  // (-1 otherwise), and the mark that keeps where the new bytes end.
  off_t tailEnd = -1;
  AppendMark* mark = nullptr;
  // Reading: where in the file buf[0] stands and the next read begins, and
  // the file that every byte read is also written to (TextTeeFrom).
  off_t bufAt = 0;
  off_t readAt = 0;
  TextFile* tee = nullptr;
  ReplaceState replace;  // a replacing file only
  uint8_t buf[kTextBufferSize];
};

// Creates (or truncates) the file for writing.
int TextCreate(TextFile& f, std::string_view dosName);
// Opens the file for writing, creating it when it is missing; a file that
// exists by now (another node made it) keeps what it holds.
int TextCreateKeeping(TextFile& f, std::string_view dosName);
// Creates a new file for writing that replaces `dosName` whole (the old
// name, found without regard to case; a symbolic link's target). It is
// written beside the old file under no name (or a hidden one), with the
// old file's owner, group and permission bits, and takes its place in one
// step. Where a new file can't keep all that (an owner or group the door
// may not give, more than one link, a directory the door may not write),
// or the old file is no regular file (a device such as /dev/null, a pipe),
// it is written elsewhere and copied over the old file when it is put in
// place. A file the door may not write (read-only, immutable, another
// user's) gives 5, a missing directory 3. Temporary files of ended
// processes found beside the old file are removed.
int TextCreateReplacing(TextFile& f, std::string_view dosName);
// Makes room ahead for about `size` bytes of a replacing file, where the
// file system can: writing into room made ahead is cheaper than growing
// the file block by block (a third less time for a list's 100 MB on
// ext4). What the file holds does not change, and room left unused goes
// back when the file is finished. A file system that can't, or a full
// one, changes nothing: the writes give their own errors.
void TextReserve(TextFile& f, uint64_t size);
// A replacing file: writes what is buffered; every byte is in the file,
// which does not yet stand in the old one's place.
int TextFinish(TextFile& f);
// True when the file will be written over the old one, which can't be
// undone: such files are put in place last.
bool TextWritesOverOld(const TextFile& f);
// Puts a finished replacing file in the old one's place. Until TextClose,
// TextDiscard still brings the old file back (but not after a copy over
// it, nor on a file system that can't exchange two files).
int TextPutInPlace(TextFile& f);
// After TextPutInPlace: the old file's name goes now, at once; its space
// is given back at the close. Removing the names of several old files
// before closing any leaves the shortest time in which a kill leaves one.
void TextRemoveOldName(TextFile& f);
// After TextRemoveOldName: hands over the descriptor that still holds the
// old file's space (-1 when there is none), for the caller to close later;
// TextClose then gives nothing back. Giving back the space of a large
// file takes a while (some 35 ms for 100 MB on ext4).
int TextTakeOldFile(TextFile& f);
int TextOpenRead(TextFile& f, std::string_view dosName);
// The size of an open file as it stands (0 when it can't be told).
uint64_t TextSizeNow(const TextFile& f);
// A finished replacing file that is to take its place by a rename: gives it
// its hidden name beside the old file (`newPath`; empty for one that is
// written over the old file), and tells where it goes (`finalPath`) and
// both files' sizes, for a record that can finish the rename after a kill.
int TextNameBeside(TextFile& f, std::string& newPath, std::string& finalPath,
                   uint64_t& oldSize, uint64_t& newSize);
// Removes the temporary files of ended processes beside `dosName` (a
// symbolic link's target), as creating a replacing file of it does.
void TextRemoveLeftovers(std::string_view dosName);
// True when the file at the host path `path` is `size` bytes long.
bool TextHasSize(const std::string& path, uint64_t size);

// What a list held before a line was appended, so that the append can be
// taken back whole: where the new bytes go (the first Ctrl-Z of the last
// 128 bytes, else the end), the bytes from there to the old end (the
// tail), and where the new bytes ended.
struct AppendMark {
  bool set = false;
  std::string path;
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
int TextOpenAppend(TextFile& f, std::string_view dosName, AppendMark& mark);
int TextOpenAppend(TextFile& f, std::string_view dosName);
// Gives the file the length and the bytes it had before the append; a
// mark that was never set changes nothing. Tail bytes that a file size
// limit keeps it from writing back were never written over either.
int TextCutBack(AppendMark& mark);
// Cuts the file at the end of the appended bytes, where the old tail
// reached past them; the append can't be taken back after this. A cut
// that fails leaves a Ctrl-Z there, which ends the file for reading.
void TextCutAppendEnd(AppendMark& mark);
// Sets `atEnd` when no more line can be read.
int TextAtEnd(TextFile& f, bool& atEnd);
int TextReadLine(TextFile& f, CountedString& line);
int TextWriteLine(TextFile& f, std::string_view line);
// Copies every line still to be read from `from` into `to`, as reading and
// writing them one by one would (cut at 255 bytes, CR LF ends), but moving
// lines that stay as they are in large runs. `writeFailed` tells whether
// an error came from writing rather than reading.
int TextCopyLines(TextFile& from, TextFile& to, bool& writeFailed);
// The same for the next `count` lines only (fewer when the file ends);
// `copied` tells how many.
int TextCopySomeLines(TextFile& from, TextFile& to, uint64_t count,
                      bool& writeFailed, uint64_t& copied);
// Reading: every byte of the file from the next one to read on is also
// written to `to` as it stands, as the reading takes it, so that one pass
// over a list makes both its screen and its new copy. TextTeeRest, once
// the reading has ended, adds the bytes it never took (from a Ctrl-Z on).
// Errors of writing to `to` are given by `to` (TextFinish).
void TextTeeFrom(TextFile& from, TextFile& to);
int TextTeeRest(TextFile& from);
// Writes bytes as they are, with no line end: a list rewritten line for
// line keeps each kept line's own bytes and end.
int TextWriteBytes(TextFile& f, const void* bytes, size_t size);
// Writes what is buffered and closes; a replacing file takes its place now
// (if it has not yet), and the old one is gone for good.
int TextClose(TextFile& f);
// Closes without finishing: a replacing file's new bytes are removed and
// the old file stands as it was (see TextPutInPlace).
void TextDiscard(TextFile& f);
