/*
 * Turns DOS-named text files into open descriptors and errno values into DOS failures. A name is
 * judged twice: ResolveTextName refuses on what the walk saw, and JudgeOpened applies the same
 * test after WalkOpen, because the file may have changed in between. Write errors stay in the
 * TextFile record until TextReset clears them.
 */
#include "platform/files/text_file_shared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/descriptors.h"
#include "platform/files/dos_files.h"

void TextReset(TextFile& f) {
  f.fd = -1;
  f.writing = false;
  f.in = ReadWindow{};
  f.used = 0;
  f.writeError = 0;
  f.tailEnd = -1;
  f.mark = nullptr;
  f.tee = nullptr;
  f.replace = ReplaceState{};
}

FileFailure CreateErrorFromErrno(int err) {
  return err == ENOENT ? FileFailed(kDosPathNotFound, err) : DosErrorFromErrno(err);
}

FileFailure WriteErrorFromErrno(int err) {
  return err == EIO ? FileFailed(kDosWriteFault, err) : DosErrorFromErrno(err);
}

FileFailure WriteFault() {
  // This reads errno as WriteAllToFile left it, so call it before anything else can change errno.
  if (errno == ETIMEDOUT)
    return FileFailedBecause(kDosWriteFault, "the named pipe or device took nothing for 5 seconds");
  return FileFailed(kDosWriteFault, errno);
}

namespace {

FileFailure Refusal(const struct stat& st, bool forWriting) {
  if (S_ISDIR(st.st_mode)) return FileFailed(kDosAccessDenied, EISDIR);
  // One write bit of owner, group or others is enough here: 0444 is refused, 0464 passes and the
  // open itself decides.
  if (forWriting && (st.st_mode & 0222) == 0) return FileFailed(kDosAccessDenied, EACCES);
  return 0;
}

}  // namespace

FileFailure ResolveTextName(std::string_view dosName, bool forWriting, WalkedName& target) {
  FileFailure err = WalkDosName(dosName, target);
  // A missing file is not a failure here; the caller must look at `target.exists`.
  if (err != 0 || !target.exists) return err;
  return Refusal(target.st, forWriting);
}

FileFailure JudgeOpened(WalkedName& w, bool forWriting, int& fd) {
  FileFailure err = Refusal(w.st, forWriting);
  if (err != 0 && fd >= 0) {
    close(fd);
    fd = -1;
  }
  return err;
}

FileFailure OpenExistingText(std::string_view dosName, bool forWriting, int& fd) {
  fd = -1;
  WalkedName target;
  FileFailure err = ResolveTextName(dosName, forWriting, target);
  if (err != 0) return err;
  if (!target.exists) return FileFailed(kDosFileNotFound, ENOENT);
  err = WalkOpen(target, forWriting ? O_RDWR : O_RDONLY, 0, fd);
  return err != 0 ? err : JudgeOpened(target, forWriting, fd);
}

FileFailure TextFlush(TextFile& f) {
  if (f.writeError == 0 && f.used > 0) {
    f.writeError = WriteAllToFile(f.fd, f.buf, f.used) ? FileFailure() : WriteFault();
  }
  // The buffer is emptied even after a failed write, so the same bytes are not written twice.
  f.used = 0;
  return f.writeError;
}
