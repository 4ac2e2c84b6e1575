#include "platform/files/raw_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/dos_files.h"
#include "platform/files/text_file_shared.h"
#include "platform/files/write_all.h"

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

// Moves what is left of the buffer to its front and reads more behind it.
FileFailure Refill(RawLines& r) {
  std::memmove(r.buf, r.buf + r.start, r.used - r.start);
  r.bufAt += static_cast<off_t>(r.start);
  r.used -= r.start;
  r.start = 0;
  ssize_t n;
  do {
    n = read(r.fd, r.buf + r.used, kTextBufferSize - r.used);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kDosReadFault;
  if (n == 0) r.fileEnd = true;
  if (!r.markSeen && n > 0) {
    const void* mark = std::memchr(r.buf + r.used, kCtrlZ, static_cast<size_t>(n));
    if (mark != nullptr) {
      r.markSeen = true;
      r.markAt = static_cast<size_t>(static_cast<const uint8_t*>(mark) - r.buf);
    }
  }
  r.used += static_cast<size_t>(n);
  return 0;
}

// Where the lines' bytes in the buffer end: at the Ctrl-Z or the bytes held.
size_t LinesLimit(const RawLines& r) { return r.markSeen ? r.markAt : r.used; }

// No more bytes of lines can come: a Ctrl-Z was read or the file ended.
bool LinesComplete(const RawLines& r) { return r.markSeen || r.fileEnd; }

std::string_view Bytes(const RawLines& r, size_t from, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(r.buf) + from, size);
}

}  // namespace

FileFailure RawOpen(RawLines& r, std::string_view dosName) {
  RawClose(r);
  return OpenExistingText(dosName, false, r.fd);
}

void RawClose(RawLines& r) {
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
  r.start = r.used = r.markAt = 0;
  r.bufAt = 0;
  r.fileEnd = r.markSeen = false;
}

off_t RawOffset(const RawLines& r) { return r.bufAt + static_cast<off_t>(r.start); }

FileFailure RawSize(const RawLines& r, off_t& size) {
  struct stat st;
  if (fstat(r.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  return 0;
}

FileFailure RawCopyRange(const RawLines& r, off_t from, off_t end, TextFile& to) {
  if (FileFailure err = TextFlush(to)) return err;
  // Through the writing file's buffer, in its large blocks: on ext4 this
  // beat the system's own copy (copy_file_range) for a list's 100 MB.
  while (from < end) {
    size_t want = static_cast<size_t>(end - from);
    ssize_t n = pread(r.fd, to.buf, want < kTextBufferSize ? want : kTextBufferSize, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kDosReadFault;
    if (!WriteAllToFile(to.fd, to.buf, static_cast<size_t>(n))) return kDosWriteFault;
    from += n;
  }
  return 0;
}

FileFailure RawNextPiece(RawLines& r, RawPiece& piece, bool& got) {
  got = false;
  if (r.fd < 0) return kDosAccessDenied;
  for (;;) {
    size_t limit = LinesLimit(r);
    size_t avail = limit - r.start;
    if (avail == 0 && LinesComplete(r)) return 0;
    const void* cr = std::memchr(r.buf + r.start, '\r', avail);
    if (cr != nullptr) {
      size_t at = static_cast<size_t>(static_cast<const uint8_t*>(cr) - r.buf);
      // The byte after the CR decides whether an LF belongs to the end.
      if (at + 1 < limit || LinesComplete(r)) {
        size_t endSize = (at + 1 < limit && r.buf[at + 1] == '\n') ? 2 : 1;
        piece = {Bytes(r, r.start, at - r.start), Bytes(r, at, endSize), true};
        r.start = at + endSize;
        got = true;
        return 0;
      }
      if (r.start == 0 && r.used == kTextBufferSize) {
        // A full buffer ends in a CR: the line's bytes before it first.
        piece = {Bytes(r, 0, at), {}, false};
        r.start = at;
        got = true;
        return 0;
      }
    } else if (LinesComplete(r)) {  // the last line, with no line end
      piece = {Bytes(r, r.start, avail), {}, true};
      r.start = limit;
      got = true;
      return 0;
    } else if (r.start == 0 && r.used == kTextBufferSize) {
      // A line longer than the buffer: what is held is a piece of it.
      piece = {Bytes(r, 0, avail), {}, false};
      r.start = limit;
      got = true;
      return 0;
    }
    if (FileFailure err = Refill(r)) return err;
  }
}

FileFailure RawNextTail(RawLines& r, std::string_view& bytes, bool& got) {
  got = false;
  if (r.fd < 0) return kDosAccessDenied;
  if (!r.markSeen) return 0;
  if (r.start < r.markAt) r.start = r.markAt;  // lines not taken are no tail
  if (r.start == r.used) {
    if (r.fileEnd) return 0;
    r.bufAt += static_cast<off_t>(r.used);
    r.start = r.used = r.markAt = 0;  // the tail goes on from the front
    if (FileFailure err = Refill(r)) return err;
    if (r.used == 0) return 0;
  }
  bytes = Bytes(r, r.start, r.used - r.start);
  r.start = r.used;
  got = true;
  return 0;
}
