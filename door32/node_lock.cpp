#include "door32/node_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "adder/board_files.h"
#include "door/door32_drop.h"
#include "door/door_info.h"
#include "platform/charset/counted_string.h"
#include "platform/dos/dos_errors.h"
#include "platform/files/dos_files.h"
#include "platform/wire/line_name.h"
#include "platform/devices/line_connect.h"
#include "platform/files/private_file.h"
#include "platform/files/write_all.h"

namespace {

constexpr char kBusy[] = "All nodes are busy, please call again later.\r\n";

bool ParseNumber(const char* text, const char* end, long& out) {
  if (text == end || end - text > 5) return false;
  out = 0;
  for (const char* c = text; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    out = out * 10 + (*c - '0');
  }
  return true;
}

CountedString LockName(long node) {
  return Joined(HomeDir(), "pcedoor.lk" + std::to_string(node));
}

std::string HostPath(const CountedString& name) {
  std::string path;
  bool exists = false;
  ResolveDosName(View(name), path, exists);
  return path;
}

// The node's lock file, made and trusted by the rules of the lists' lock:
// no permission for others (0600, 0660 when the lists are shared by a
// group), never through a link, owned by someone trusted. Lists not there
// yet are the door's user's alone. Open across exec: the door that runs in
// this process keeps it.
int OpenLock(long node, std::string& why) {
  ListSharing sharing;
  int err = ListSharingOf(View(Joined(HomeDir(), kPlainListName)), sharing);
  if (err == kDosFileNotFound) sharing = ListSharing{geteuid(), getegid(), false};
  int fd = -1;
  if (err == 0 || err == kDosFileNotFound) err = PrivateOpenLock(View(LockName(node)), sharing, fd);
  if (err != 0) {
    why = HostPath(LockName(node)) + ": " +
          (err == kDosAccessDenied ? "not a lock file of the nodes' (a link, a file others "
                                     "may use, or another user's)"
                                   : "DOS error " + std::to_string(err));
    return -1;
  }
  fcntl(fd, F_SETFD, 0);
  return fd;
}

// A POSIX record lock belongs to the process: it survives exec, a child
// never inherits it, and it ends with the process.
bool Lock(int fd, bool peek) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (!peek) return fcntl(fd, F_SETLK, &whole) == 0;
  return fcntl(fd, F_GETLK, &whole) == 0 && whole.l_type == F_UNLCK;
}

int OpenLine(const LineName& name) {
  if (name.form == LineForm::Inherited) return dup(name.fd);
  if (name.form == LineForm::Device)
    return open(name.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::string why;
  int fd = -1;
  return ConnectLine(name, fd, why) ? fd : -1;
}

}  // namespace

bool ParseNodeRange(const char* text, NodeRange& range) {
  const char* dash = std::strchr(text, '-');
  if (dash == nullptr) return false;
  if (!ParseNumber(text, dash, range.first) ||
      !ParseNumber(dash + 1, dash + std::strlen(dash), range.last))
    return false;
  return range.first >= 1 && range.first <= range.last && range.last <= kLargestNode;
}

bool TakeFreeNode(const NodeRange& range, bool peek, long& free, std::string& why) {
  free = 0;
  for (long node = range.first; node <= range.last; ++node) {
    // A look only creates nothing: a node without its file is free.
    int fd = peek ? open(HostPath(LockName(node)).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
                  : OpenLock(node, why);
    if (fd < 0 && peek) {
      if (errno == ENOENT) {
        free = node;
        return true;
      }
      why = HostPath(LockName(node)) + ": " + strerror(errno);
    }
    if (fd < 0) return false;
    if (Lock(fd, peek)) {
      if (peek) close(fd);
      free = node;
      return true;
    }
    int lockErrno = errno;
    close(fd);
    if (lockErrno != EAGAIN && lockErrno != EACCES && !peek) {
      why = HostPath(LockName(node)) + ": " + strerror(lockErrno);
      return false;
    }
  }
  return true;
}

void TellAllNodesBusy(const std::string& line) {
  LineName name;
  std::string why;
  if (!ParseLineName(line, name, why)) return;
  signal(SIGPIPE, SIG_IGN);  // a caller already gone is no death
  int fd = OpenLine(name);
  if (fd < 0) return;
  WriteAll(fd, kBusy, sizeof kBusy - 1);
  close(fd);
}
