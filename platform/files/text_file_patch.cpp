/*
 * Reads, patches and renames list files by offset and size, so that an interrupted change can be
 * completed or undone. The first two operations open the file by its DOS name, do their work at
 * absolute offsets and close it again, sharing no state between calls. The last works on host
 * paths and decides from file sizes alone which step is still to be done.
 */
#include "platform/files/text_file_patch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/dos_files.h"
#include "platform/files/text_file_shared.h"

int TextPeekAt(std::string_view dosName, off_t at, size_t count,
               std::string& bytes, off_t& size) {
  bytes.clear();
  size = 0;
  int fd = -1;
  int err = OpenExistingText(dosName, false, fd);
  if (err != 0) return err;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = DosErrorFromErrno(errno);
  } else {
    size = st.st_size;
    bytes.resize(count);
    size_t got = 0;
    while (got < count) {
      // A short read goes on from `at + got`; zero means the file's end, which is no error and
      // just leaves `bytes` shorter.
      ssize_t n = pread(fd, bytes.data() + got, count - got, at + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = kDosReadFault;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return err;
}

int TextPatchAt(std::string_view dosName, off_t at, std::string_view bytes,
                off_t size) {
  int fd = -1;
  int err = OpenExistingText(dosName, true, fd);
  if (err != 0) return err;
  size_t put = 0;
  while (err == 0 && put < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + put, bytes.size() - put,
                       at + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = kDosWriteFault;
    else put += static_cast<size_t>(n);
  }
  struct stat st;
  // The cut comes after the bytes are written, so a failed write leaves the length alone. With
  // `size` 120, a file of 150 bytes is cut to 120; one of 110 is not extended.
  if (err == 0 && fstat(fd, &st) == 0 && st.st_size > size &&
      ftruncate(fd, size) != 0)
    err = WriteErrorFromErrno(errno);
  if (close(fd) != 0 && errno != EINTR && err == 0) err = kDosWriteFault;
  return err;
}

namespace {

// `path` is a hidden name that a replacing file of `finalPath` takes:
// ".NAME.PID.N" in the same directory.
bool IsHiddenNameOf(const std::string& path, const std::string& finalPath) {
  // For "d/LIST" the prefix is "d/.LIST."; a further slash behind it would lead out of the
  // directory and is refused.
  size_t slash = finalPath.rfind('/');
  std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  std::string prefix = dir + "." + name + ".";
  return !name.empty() && path.size() > prefix.size() && path.starts_with(prefix) &&
         path.find('/', prefix.size()) == std::string::npos;
}

}  // namespace

int TextFinishRewrite(const std::string& newPath, const std::string& finalPath,
                      uint64_t oldSize, uint64_t newSize) {
  if (newPath.empty() || !IsHiddenNameOf(newPath, finalPath)) return 0;
  struct stat placed, hidden;
  bool hasHidden = lstat(newPath.c_str(), &hidden) == 0 && S_ISREG(hidden.st_mode);
  if (!hasHidden) return 0;
  bool hasPlaced = stat(finalPath.c_str(), &placed) == 0;
  // With sizes 1000 old and 900 new: a placed file of 900 means only the hidden one is left to
  // remove.
  if (hasPlaced && static_cast<uint64_t>(placed.st_size) == newSize) {
    return unlink(newPath.c_str()) == 0 ? 0 : WriteErrorFromErrno(errno);
  }
  // A placed file of 1000, or none, lets a hidden one of 900 be renamed; a placed one of 950
  // leaves both untouched.
  if (static_cast<uint64_t>(hidden.st_size) == newSize &&
      (!hasPlaced || static_cast<uint64_t>(placed.st_size) == oldSize) &&
      rename(newPath.c_str(), finalPath.c_str()) != 0)
    return WriteErrorFromErrno(errno);
  return 0;
}
