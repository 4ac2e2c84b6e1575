#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_errors.h"
#include "platform/files/descriptors.h"
#include "platform/files/text_file_shared.h"

namespace {

constexpr size_t kEndMarkWindow = sizeof AppendMark::tail;

FileFailure Put(TextFile& f, const void* data, size_t size) {
  if (f.used + size > kTextBufferSize && TextFlush(f) != 0) return f.writeError;
  if (size >= kTextBufferSize) {
    if (f.writeError == 0) {
      f.writeError = WriteAllToFile(f.fd, data, size) ? FileFailure() : WriteFault();
    }
    return f.writeError;
  }
  std::memcpy(f.buf + f.used, data, size);
  f.used += size;
  return 0;
}

// Reads the next block (buffered_reader.h) when the lines' bytes held are
// all taken; nothing more is read after a Ctrl-Z. Kept out of line, as
// the reading's rare path: inlined, it slows the line loop's common one.
[[gnu::noinline]] FileFailure Fill(TextFile& f) {
  ReadWindow& in = f.in;
  if (in.start < in.used || LinesComplete(in)) return 0;
  if (int err = ReadNextBlock(f.fd, f.buf, in)) return FileFailed(kDosReadFault, err);
  if (f.tee != nullptr && in.used > 0) Put(*f.tee, f.buf, in.used);
  return 0;
}

// A plain call of the C library's copy: for a line's few dozen bytes it is
// much faster than the string instructions the compiler inlines for a copy
// whose length it only knows to be under 256.
[[gnu::noinline]] void CopyBytes(void* to, const void* from, size_t size) {
  if (size != 0) std::memcpy(to, from, size);
}

// The common case of a line read: the whole line and its CR LF (or CR and
// a byte after it) are in the buffer. Takes the line as the general loop of
// TextReadLine would, without its calls to Fill; false, taking nothing,
// when the line or the byte after its CR is not all buffered.
bool TakeBufferedLine(TextFile& f, CountedString& line) {
  ReadWindow& in = f.in;
  const uint8_t* from = f.buf + in.start;
  size_t avail = in.used - in.start;
  if (avail < 2) return false;
  const void* cr = std::memchr(from, '\r', avail - 1);
  if (cr == nullptr) return false;
  size_t len = static_cast<const uint8_t*>(cr) - from;
  size_t kept = len < sizeof line.chars ? len : sizeof line.chars;
  CopyBytes(line.chars, from, kept);
  line.length = static_cast<uint8_t>(kept);
  in.start += len + 1;
  if (f.buf[in.start] == '\n') ++in.start;
  return true;
}

bool IsReading(const TextFile& f) { return f.fd >= 0 && !f.writing; }
bool IsWriting(const TextFile& f) { return f.fd >= 0 && f.writing; }

// Finds the first Ctrl-Z among the last 128 bytes of a regular file and
// keeps in `mark` what the cut there will take off (nothing when there is
// none); the file is not changed.
FileFailure FindEndMark(int fd, const struct stat& st, AppendMark& mark) {
  mark.cut = S_ISREG(st.st_mode) ? st.st_size : 0;
  mark.tailSize = 0;
  if (mark.cut == 0) return 0;
  uint8_t tail[kEndMarkWindow];
  size_t size = static_cast<size_t>(st.st_size);
  size_t count = size < kEndMarkWindow ? size : kEndMarkWindow;
  off_t from = st.st_size - static_cast<off_t>(count);
  size_t got = 0;
  while (got < count) {
    ssize_t n = pread(fd, tail + got, count - got, from + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FileFailed(kDosReadFault, n < 0 ? errno : 0);
    got += static_cast<size_t>(n);
  }
  const void* at = std::memchr(tail, kCtrlZ, count);
  if (at == nullptr) return 0;
  size_t offset = static_cast<const uint8_t*>(at) - tail;
  mark.cut = from + static_cast<off_t>(offset);
  mark.tailSize = count - offset;
  std::memcpy(mark.tail, tail + offset, mark.tailSize);
  return 0;
}

// The file is opened without O_TRUNC and cut only once its descriptor
// shows a writable regular file: a name swapped meanwhile is never cut.
FileFailure CreateForWriting(TextFile& f, std::string_view dosName, bool truncate) {
  TextReset(f);
  WalkedName target;
  FileFailure err = ResolveTextName(dosName, true, target);
  if (err != 0) return err;
  int fd = -1;
  err = WalkOpen(target, O_WRONLY | O_CREAT, 0666, fd);
  if (err != 0) return err == kDosFileNotFound ? FileFailed(kDosPathNotFound, ENOENT) : err;
  if ((err = JudgeOpened(target, true, fd)) != 0) return err;
  if (truncate && S_ISREG(target.st.st_mode) && target.st.st_size > 0 && ftruncate(fd, 0) != 0) {
    err = WriteErrorFromErrno(errno);
    close(fd);
    return err;
  }
  f.fd = fd;
  f.writing = true;
  return 0;
}

}  // namespace

FileFailure TextCreate(TextFile& f, std::string_view dosName) {
  return CreateForWriting(f, dosName, true);
}

FileFailure TextCreateKeeping(TextFile& f, std::string_view dosName) {
  return CreateForWriting(f, dosName, false);
}

namespace {

// Opens a file that must exist already (2 otherwise).
FileFailure OpenExisting(std::string_view dosName, bool forWriting, WalkedName& target, int& fd) {
  fd = -1;
  FileFailure err = ResolveTextName(dosName, forWriting, target);
  if (err != 0) return err;
  if (!target.exists) return FileFailed(kDosFileNotFound, ENOENT);
  err = WalkOpen(target, forWriting ? O_RDWR : O_RDONLY, 0, fd);
  return err != 0 ? err : JudgeOpened(target, forWriting, fd);
}

}  // namespace

FileFailure TextOpenRead(TextFile& f, std::string_view dosName) {
  TextReset(f);
  WalkedName target;
  return OpenExisting(dosName, false, target, f.fd);
}

uint64_t TextSizeNow(const TextFile& f) {
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

FileFailure TextOpenAppend(TextFile& f, std::string_view dosName) {
  AppendMark unused;
  FileFailure err = TextOpenAppend(f, dosName, unused);
  f.mark = nullptr;  // the close cuts at once
  return err;
}

FileFailure TextOpenAppend(TextFile& f, std::string_view dosName, AppendMark& m) {
  TextReset(f);
  m = AppendMark{};
  WalkedName target;
  int fd = -1;
  FileFailure err = OpenExisting(dosName, true, target, fd);
  if (err != 0) return err;
  const struct stat& st = target.st;  // of the descriptor opened
  err = FindEndMark(fd, st, m);
  if (err == 0 && S_ISREG(st.st_mode) && lseek(fd, m.cut, SEEK_SET) < 0)
    err = DosErrorFromErrno(errno);
  if (err == 0 && !S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE)
    err = DosErrorFromErrno(errno);
  if (err == 0 && S_ISREG(st.st_mode) && (m.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0)
    err = DosErrorFromErrno(errno);
  if (err != 0) {
    close(fd);
    return err;
  }
  m.path = target.path;
  m.set = S_ISREG(st.st_mode);
  f.fd = fd;
  f.writing = true;
  if (m.tailSize > 0) f.tailEnd = m.cut + static_cast<off_t>(m.tailSize);
  f.mark = &m;
  return 0;
}

namespace {

// Whether the file at `at` holds `bytes`.
bool HoldsAt(int fd, off_t at, const uint8_t* bytes, size_t size) {
  uint8_t held[kEndMarkWindow];
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, held + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return std::memcmp(held, bytes, size) == 0;
}

// Writes the tail back where it stood. A file size limit that stops the
// write stopped the append's own bytes at the same place, so what lies
// past it is still the tail: that is checked, not assumed.
FileFailure PutTailBack(int fd, const AppendMark& mark) {
  size_t put = 0;
  while (put < mark.tailSize) {
    ssize_t n = pwrite(fd, mark.tail + put, mark.tailSize - put,
                       mark.cut + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  if (put == mark.tailSize) return 0;
  return HoldsAt(fd, mark.cut + static_cast<off_t>(put), mark.tail + put,
                 mark.tailSize - put)
             ? 0
             : kDosWriteFault;
}

// The end of an append over a tail that reached further: cut there at
// once, or marked by a Ctrl-Z until TextCutAppendEnd.
FileFailure EndAppendOverTail(TextFile& f) {
  off_t end = lseek(f.fd, 0, SEEK_CUR);
  if (end < 0) return DosErrorFromErrno(errno);
  if (end >= f.tailEnd) return 0;
  if (f.mark == nullptr)
    return ftruncate(f.fd, end) == 0 ? FileFailure() : WriteErrorFromErrno(errno);
  uint8_t mark = kCtrlZ;
  if (pwrite(f.fd, &mark, 1, end) != 1) return kDosWriteFault;
  f.mark->end = end;
  f.mark->cutPending = true;
  return 0;
}

}  // namespace

namespace {

void LetGoOfMark(AppendMark& mark) {
  mark.set = false;
  mark.cutPending = false;
  if (mark.fd >= 0) close(mark.fd);
  mark.fd = -1;
}

}  // namespace

FileFailure TextCutBack(AppendMark& mark) {
  if (!mark.set) return 0;
  int fd = mark.fd;  // the file the append opened, never found again by name
  off_t oldEnd = mark.cut + static_cast<off_t>(mark.tailSize);
  FileFailure err = PutTailBack(fd, mark);
  struct stat st;
  if (err == 0 && fstat(fd, &st) == 0 && st.st_size > oldEnd &&
      ftruncate(fd, oldEnd) != 0)
    err = WriteErrorFromErrno(errno);
  LetGoOfMark(mark);
  return err;
}

bool TextCutDue(const AppendMark& mark) { return mark.set && mark.cutPending; }

void TextLetGoOfMark(AppendMark& mark) { LetGoOfMark(mark); }

FileFailure TextCutAppendEnd(AppendMark& mark) {
  FileFailure err;
  if (mark.set && mark.cutPending && ftruncate(mark.fd, mark.end) != 0)
    err = WriteErrorFromErrno(errno);
  LetGoOfMark(mark);
  return err;
}

FileFailure TextAtEnd(TextFile& f, bool& atEnd) {
  atEnd = true;
  if (!IsReading(f)) return kDosAccessDenied;
  if (f.in.start < f.in.used) {  // bytes are buffered: Fill would do nothing
    atEnd = false;
    return 0;
  }
  FileFailure err = Fill(f);
  atEnd = f.in.start == f.in.used;
  return err;
}

FileFailure TextReadLine(TextFile& f, CountedString& line) {
  line.length = 0;
  if (!IsReading(f)) return kDosAccessDenied;
  if (TakeBufferedLine(f, line)) return 0;
  ReadWindow& in = f.in;
  for (;;) {
    FileFailure err = Fill(f);
    if (err != 0 || in.start == in.used) return err;
    const uint8_t* from = f.buf + in.start;
    size_t avail = in.used - in.start;
    const void* cr = std::memchr(from, '\r', avail);
    size_t len = cr ? static_cast<const uint8_t*>(cr) - from : avail;
    Append(line, std::string_view(reinterpret_cast<const char*>(from), len));
    in.start += len;
    if (cr == nullptr) continue;  // the line goes on in the next block
    ++in.start;
    err = Fill(f);  // the LF may be the first byte of the next block
    if (err == 0 && in.start < in.used && f.buf[in.start] == '\n') ++in.start;
    return err;
  }
}

FileFailure TextWriteLine(TextFile& f, std::string_view line) {
  if (!IsWriting(f)) return kDosAccessDenied;
  if (f.writeError != 0) return f.writeError;
  if (f.used + line.size() + 2 <= kTextBufferSize) {  // the usual case, at once
    CopyBytes(f.buf + f.used, line.data(), line.size());
    f.buf[f.used + line.size()] = '\r';
    f.buf[f.used + line.size() + 1] = '\n';
    f.used += line.size() + 2;
    return 0;
  }
  FileFailure err = Put(f, line.data(), line.size());
  return err != 0 ? err : Put(f, "\r\n", 2);
}

FileFailure TextClose(TextFile& f) {
  if (f.replace.active) return CloseReplacing(f);
  if (f.fd < 0) return 0;
  FileFailure err = f.writing ? TextFlush(f) : FileFailure();
  if (err == 0 && f.tailEnd >= 0) err = EndAppendOverTail(f);
  // Linux releases the descriptor even when close is interrupted.
  if (close(f.fd) != 0 && errno != EINTR && err == 0) err = WriteFault();
  TextReset(f);
  return err;
}

void TextDiscard(TextFile& f) {
  if (f.replace.active) return DiscardReplacing(f);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
}

void TextAbandon(TextFile& f) {
  if (f.replace.oldFd >= 0) close(f.replace.oldFd);
  if (f.fd >= 0) close(f.fd);
  TextReset(f);
}

namespace {

constexpr size_t kDirectWriteSize = 64 * 1024;

// The length of the run of lines at the start of the buffered bytes that a
// copy line by line would write back unchanged: each ends in CR LF and is
// no longer than a line can be. Stops before the last line of the buffer,
// whose end may still be unread, and after `limit` lines; `lines` tells
// how many the run holds.
size_t UnchangedLines(const TextFile& f, uint64_t limit, uint64_t& lines) {
  const uint8_t* start = f.buf + f.in.start;
  const uint8_t* end = f.buf + f.in.used;
  const uint8_t* p = start;
  lines = 0;
  while (end - p >= 2 && lines < limit) {
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p - 1));
    if (cr == nullptr) break;
    const uint8_t* at = static_cast<const uint8_t*>(cr);
    if (at - p > 255 || at[1] != '\n') break;
    p = at + 2;
    ++lines;
  }
  return static_cast<size_t>(p - start);
}

// Writes bytes of the lines as they are: large runs straight from the
// reading file's buffer, small ones through the writing file's.
FileFailure PutRun(TextFile& to, const uint8_t* bytes, size_t size) {
  if (size < kDirectWriteSize) return Put(to, bytes, size);
  if (TextFlush(to) != 0) return to.writeError;
  to.writeError = WriteAllToFile(to.fd, bytes, size) ? FileFailure() : WriteFault();
  return to.writeError;
}

}  // namespace

FileFailure TextCopyLines(TextFile& from, TextFile& to, bool& writeFailed) {
  uint64_t copied = 0;
  return TextCopySomeLines(from, to, UINT64_MAX, writeFailed, copied);
}

FileFailure TextCopySomeLines(TextFile& from, TextFile& to, uint64_t count,
                              bool& writeFailed, uint64_t& copied) {
  writeFailed = false;
  copied = 0;
  if (!IsReading(from)) return kDosAccessDenied;
  CountedString line;
  while (count > 0) {
    uint64_t lines = 0;
    size_t run = UnchangedLines(from, count, lines);
    if (run > 0) {
      FileFailure err = PutRun(to, from.buf + from.in.start, run);
      from.in.start += run;
      count -= lines;
      copied += lines;
      if (err != 0) {
        writeFailed = true;
        return err;
      }
      continue;
    }
    // A line that the rules change (cut, a lone CR, no line end), or one
    // that goes on in the next block: line by line.
    bool atEnd = false;
    FileFailure err = TextAtEnd(from, atEnd);
    if (err != 0 || atEnd) return err;
    err = TextReadLine(from, line);
    if (err != 0) return err;
    --count;
    ++copied;
    err = TextWriteLine(to, View(line));
    if (err != 0) {
      writeFailed = true;
      return err;
    }
  }
  return 0;
}

void TextTeeFrom(TextFile& from, TextFile& to) {
  if (!IsReading(from) || !IsWriting(to)) return;
  const ReadWindow& in = from.in;
  if (in.start < in.used) Put(to, from.buf + in.start, in.used - in.start);
  from.tee = &to;
}

FileFailure TextTeeRest(TextFile& from) {
  TextFile* to = from.tee;
  from.tee = nullptr;
  if (to == nullptr || !IsReading(from)) return 0;
  // The reading stopped at a Ctrl-Z (or the end): the rest, as it stands.
  off_t at = from.in.bufAt + static_cast<off_t>(from.in.used);
  for (;;) {
    ssize_t n = pread(from.fd, from.buf, kTextBufferSize, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kDosReadFault;
    if (n == 0) break;
    at += n;
    if (Put(*to, from.buf, static_cast<size_t>(n)) != 0) break;
  }
  from.in.start = from.in.used = from.in.held = 0;  // the buffer holds the rest now, no lines
  return 0;
}

FileFailure TextWriteBytes(TextFile& f, const void* bytes, size_t size) {
  if (!IsWriting(f)) return kDosAccessDenied;
  return size == 0 ? f.writeError : Put(f, bytes, size);
}
