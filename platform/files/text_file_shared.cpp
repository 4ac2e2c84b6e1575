/*
 * Turns DOS names into host files, and host errors into DOS codes, for the text-file operations.
 * Names go through ResolveTextName, on whose stat result OpenExistingText relies before it calls
 * open. Bytes collect in the record's buffer until TextFlush sends them out; the first error is
 * kept there, so that later flushes report it again.
 */
#include "platform/files/text_file_shared.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/dos_files.h"
#include "platform/files/write_all.h"

// Closes nothing: the descriptor's number is simply forgotten, so it must have been closed or
// passed on before.
void TextReset(TextFile& f) {
  f.fd = -1;
  f.writing = false;
  f.endSeen = false;
  f.start = 0;
  f.used = 0;
  f.writeError = 0;
  f.tailEnd = -1;
  f.mark = nullptr;
  f.bufAt = 0;
  f.readAt = 0;
  f.tee = nullptr;
  f.replace = ReplaceState{};
}

int CreateErrorFromErrno(int err) {
  return err == ENOENT ? FileFailed(kDosPathNotFound, err) : DosErrorFromErrno(err);
}

int WriteErrorFromErrno(int err) {
  return err == EIO ? FileFailed(kDosWriteFault, err) : DosErrorFromErrno(err);
}

// Reads errno, so no other call may come between the failed write and this one.
int WriteFault() { return FileFailed(kDosWriteFault, errno); }

int ResolveTextName(std::string_view dosName, bool forWriting, TextTarget& target) {
  int err = ResolveDosName(dosName, target.path, target.exists);
  if (err != 0) return err;
  if (!target.exists) return 0;
  if (PlantedLink(target.path)) return RefusePlantedLink();
  if (stat(target.path.c_str(), &target.st) != 0) {
    // Kept because the lstat below may overwrite errno.
    int statErr = errno;
    // A symbolic link to a file not there yet: writing creates its target.
    struct stat link;
    if (statErr == ENOENT && forWriting && lstat(target.path.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      target.exists = false;
      return 0;
    }
    return DosErrorFromErrno(statErr);
  }
  if (S_ISDIR(target.st.st_mode)) return FileFailed(kDosAccessDenied, EISDIR);
  // Mode 0444 is refused here even for root, whom open would let through; with any write bit set,
  // open decides.
  if (forWriting && (target.st.st_mode & 0222) == 0) return FileFailed(kDosAccessDenied, EACCES);
  return 0;
}

int OpenExistingText(std::string_view dosName, bool forWriting, int& fd) {
  fd = -1;
  TextTarget target;
  int err = ResolveTextName(dosName, forWriting, target);
  if (err != 0) return err;
  if (!target.exists) return kDosFileNotFound;
  fd = open(target.path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  return fd < 0 ? DosErrorFromErrno(errno) : 0;
}

int TextFlush(TextFile& f) {
  // After an error nothing more is written, yet the buffer is still emptied: its bytes are
  // dropped.
  if (f.writeError == 0 && f.used > 0) {
    f.writeError = WriteAll(f.fd, f.buf, f.used) ? 0 : WriteFault();
  }
  f.used = 0;
  return f.writeError;
}
