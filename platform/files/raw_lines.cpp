#include "platform/files/raw_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dos_errors.h"
#include "platform/files/descriptors.h"
#include "platform/files/text_file_shared.h"

namespace {

std::string_view Bytes(const RawLines& r, size_t from, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(r.buf) + from, size);
}

FileFailure Refill(RawLines& r) {
  return ReadNextBlock(r.fd, r.buf, r.in) == 0 ? 0 : kDosReadFault;
}

}  // namespace

FileFailure RawOpen(RawLines& r, std::string_view dosName) {
  RawClose(r);
  return OpenExistingText(dosName, false, r.fd);
}

void RawClose(RawLines& r) {
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
  r.in = ReadWindow{};
}

off_t RawOffset(const RawLines& r) { return r.in.bufAt + static_cast<off_t>(r.in.start); }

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
  ReadWindow& in = r.in;
  for (;;) {
    size_t limit = in.used;
    size_t avail = limit - in.start;
    if (avail == 0 && LinesComplete(in)) return 0;
    const void* cr = std::memchr(r.buf + in.start, '\r', avail);
    if (cr != nullptr) {
      size_t at = static_cast<size_t>(static_cast<const uint8_t*>(cr) - r.buf);
      // The byte after the CR decides whether an LF belongs to the end.
      if (at + 1 < limit || LinesComplete(in)) {
        size_t endSize = (at + 1 < limit && r.buf[at + 1] == '\n') ? 2 : 1;
        piece = {Bytes(r, in.start, at - in.start), Bytes(r, at, endSize), true};
        in.start = at + endSize;
        got = true;
        return 0;
      }
      if (in.start == 0 && in.held == kTextBufferSize) {
        // A full buffer ends in a CR: the line's bytes before it first.
        piece = {Bytes(r, 0, at), {}, false};
        in.start = at;
        got = true;
        return 0;
      }
    } else if (LinesComplete(in)) {  // the last line, with no line end
      piece = {Bytes(r, in.start, avail), {}, true};
      in.start = limit;
      got = true;
      return 0;
    } else if (in.start == 0 && in.held == kTextBufferSize) {
      // A line longer than the buffer: what is held is a piece of it.
      piece = {Bytes(r, 0, avail), {}, false};
      in.start = limit;
      got = true;
      return 0;
    }
    if (FileFailure err = Refill(r)) return err;
  }
}

FileFailure RawNextTail(RawLines& r, std::string_view& bytes, bool& got) {
  got = false;
  if (r.fd < 0) return kDosAccessDenied;
  ReadWindow& in = r.in;
  if (!in.markSeen) return 0;
  if (in.start < in.used) in.start = in.used;  // lines not taken are no tail
  if (in.start == in.held) {
    if (in.fileEnd) return 0;
    if (FileFailure err = Refill(r)) return err;  // the tail goes on from the front
    if (in.held == 0) return 0;
  }
  bytes = Bytes(r, in.start, in.held - in.start);
  in.start = in.held;
  got = true;
  return 0;
}
