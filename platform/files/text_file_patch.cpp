#include "platform/files/text_file_patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/dos_files.h"
#include "platform/files/hidden_names.h"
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
    if (n <= 0) return kDosWriteFault;
    put += static_cast<size_t>(n);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return WriteErrorFromErrno(errno);
  if (st.st_size > size && ftruncate(fd, size) != 0) return WriteErrorFromErrno(errno);
  return 0;
}

namespace {

// The size of the regular file `name` in the directory `dirFd`, not
// following a link; false when there is no such file.
bool RegularSize(int dirFd, const std::string& name, uint64_t& size) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

using State = ListRewriteOnDisk::State;

State Judged(int dirFd, const ListRewriteOnDisk& list, bool overOld, uint64_t oldSize,
             uint64_t newSize) {
  uint64_t placed = 0, beside = 0;
  if (!RegularSize(dirFd, list.name, placed)) return State::Unknown;
  if (overOld) return placed == oldSize || placed == newSize ? State::Kept : State::Unknown;
  bool hasBeside = RegularSize(dirFd, list.hidden, beside);
  if (placed == oldSize && hasBeside && beside == newSize) return State::ToPlace;
  if (placed == newSize && hasBeside && beside == oldSize) return State::OldBeside;
  if (placed == newSize && !hasBeside) return State::Done;
  return State::Unknown;
}

}  // namespace

FileFailure TextJudgeRewrite(std::string_view dosName, const std::string& suffix, uint64_t oldSize,
                             uint64_t newSize, ListRewriteOnDisk& list) {
  TextForgetRewrite(list);
  WalkedName target;  // the list, a link's target as the walk judged it
  FileFailure err = ResolveTextName(dosName, false, target);
  if (err != 0) return err;
  if (!target.exists) return 0;  // Unknown: no list at all
  list.name = target.name;
  list.hidden = HiddenPrefix(list.name) + suffix;
  list.dirFd = openat(target.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list.dirFd < 0) return DosErrorFromErrno(errno);
  list.state = Judged(list.dirFd, list, suffix.empty(), oldSize, newSize);
  return 0;
}

FileFailure TextFinishRewrite(ListRewriteOnDisk& list) {
  if (list.state == State::ToPlace) {
    if (renameat(list.dirFd, list.hidden.c_str(), list.dirFd, list.name.c_str()) != 0)
      return WriteErrorFromErrno(errno);
  } else if (list.state == State::OldBeside) {
    if (unlinkat(list.dirFd, list.hidden.c_str(), 0) != 0 && errno != ENOENT)
      return WriteErrorFromErrno(errno);
  }
  list.state = State::Done;
  return 0;
}

void TextForgetRewrite(ListRewriteOnDisk& list) {
  if (list.dirFd >= 0) close(list.dirFd);
  list = ListRewriteOnDisk{};
}
