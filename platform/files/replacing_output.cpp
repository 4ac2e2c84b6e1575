/*
 * Streams bytes into a temporary file, then renames it over the target; the first error stays in
 * `out.error`, turns later writes into no-ops and makes the commit fail.
 */
#include "platform/files/replacing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/write_all.h"

bool ReplacingOpen(ReplacingOutput& out, const std::string& path, HostFailure& failure) {
  out = ReplacingOutput{};
  out.path = path;
  out.temporary = path + ".new" + std::to_string(getpid());
  // O_EXCL makes a leftover of the same name an error instead of writing into it.
  out.fd = open(out.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    failure = HostFailureAt(out.temporary, errno);
    return false;
  }
  struct stat old;
  // Unlike the 0666 given to open, fchmod's mode is not narrowed by the umask.
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(out.fd, old.st_mode & 07777);
  return true;
}

void ReplacingWrite(ReplacingOutput& out, std::string_view bytes) {
  if (out.error != 0 || bytes.empty()) return;
  if (!WriteAll(out.fd, bytes.data(), bytes.size())) out.error = errno != 0 ? errno : EIO;
}

bool ReplacingCommit(ReplacingOutput& out, HostFailure& failure) {
  // Synced before the rename, so that the final name never points to data not yet on disk.
  if (out.error == 0 && fsync(out.fd) != 0) out.error = errno;
  if (close(out.fd) != 0 && out.error == 0) out.error = errno;
  out.fd = -1;
  if (out.error == 0 && rename(out.temporary.c_str(), out.path.c_str()) != 0) out.error = errno;
  if (out.error == 0) return true;
  failure = HostFailureAt(out.path, out.error);
  unlink(out.temporary.c_str());
  return false;
}
