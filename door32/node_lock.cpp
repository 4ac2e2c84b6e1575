#include "door32/node_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "door/door32_drop.h"
#include "door/door_info.h"
#include "platform/counted_string.h"
#include "platform/dos_files.h"
#include "platform/line_name.h"
#include "platform/linux_line_connect.h"
#include "platform/write_all.h"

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

std::string LockPath(long node, std::string& why) {
  CountedString name = HomeDir();
  Append(name, "pcedoor.lk");
  Append(name, std::to_string(node));
  std::string path;
  bool exists = false;
  if (ResolveDosName(View(name), path, exists) != kDosOk) {
    why = "the BBS home directory is missing";
    return "";
  }
  return path;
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
  return ConnectLine(name, why);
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

long TakeFreeNode(const NodeRange& range, bool peek, std::string& why) {
  for (long node = range.first; node <= range.last; ++node) {
    std::string path = LockPath(node, why);
    if (path.empty()) return -1;
    // Not close-on-exec: the door that runs in this process keeps it open.
    // A look only creates nothing: a node without its file is free.
    int fd = peek ? open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
                  : open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0 && peek && errno == ENOENT) return node;
    if (fd < 0) {
      why = path + ": " + strerror(errno);
      return -1;
    }
    if (Lock(fd, peek)) {
      if (peek) close(fd);
      return node;
    }
    int lockErrno = errno;
    close(fd);
    if (lockErrno != EAGAIN && lockErrno != EACCES && !peek) {
      why = path + ": " + strerror(lockErrno);
      return -1;
    }
  }
  return 0;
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
