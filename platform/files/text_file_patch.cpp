/*
 * Does its reads and writes at offsets given in each call, so the descriptor's file position is
 * neither used nor moved. Work on neighbouring names starts from one directory descriptor, which
 * the size, rename and remove steps then share. Nothing here closes a descriptor it hands out;
 * that is left to the caller.
 */
#include "platform/files/text_file_patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/dos_files.h"
#include "platform/files/text_file_shared.h"

FileFailure TextOpenPatch(std::string_view dosName, int& fd) {
  return OpenExistingText(dosName, true, fd);
}

FileFailure TextPeekAt(int fd, off_t at, size_t count, std::string& bytes, off_t& size) {
  bytes.clear();
  size = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  bytes.resize(count);
  size_t got = 0;
  FileFailure err;
  while (got < count) {
    // With count 10 at offset 95 of a 100-byte file, the first pread gives 5 and the next 0, so
    // `bytes` ends 5 long with no error.
    ssize_t n = pread(fd, bytes.data() + got, count - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = kDosReadFault;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return err;
}

FileFailure TextPatchAt(int fd, off_t at, std::string_view bytes, off_t size) {
  size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + put, bytes.size() - put,
                       at + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a fault too, or the loop could spin forever.
    if (n <= 0) return kDosWriteFault;
    put += static_cast<size_t>(n);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return WriteErrorFromErrno(errno);
  // Only shortens: 10 bytes put at 40 with `size` 50 cut a 100-byte file to 50.
  if (st.st_size > size && ftruncate(fd, size) != 0) return WriteErrorFromErrno(errno);
  return 0;
}

FileFailure TextOpenDirectoryOf(std::string_view dosName, int& dirFd, std::string& name) {
  dirFd = -1;
  name.clear();
  WalkedName target;  // the file, a link's target as the walk judged it
  FileFailure err = ResolveTextName(dosName, false, target);
  // A missing file returns 0 as well, so callers must test `dirFd`, not just the result.
  if (err != 0 || !target.exists) return err;
  name = target.name;
  dirFd = openat(target.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dirFd >= 0 ? FileFailure{} : DosErrorFromErrno(errno);
}

bool TextRegularSizeAt(int dirFd, const std::string& name, uint64_t& size) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

FileFailure TextRenameAt(int dirFd, const std::string& from, const std::string& to) {
  if (renameat(dirFd, from.c_str(), dirFd, to.c_str()) != 0) return WriteErrorFromErrno(errno);
  return 0;
}

FileFailure TextRemoveAt(int dirFd, const std::string& name) {
  // ENOENT passes, so a removal can be repeated.
  if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
    return WriteErrorFromErrno(errno);
  return 0;
}
