#include "door32/node_lock.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "adder/list_store.h"
#include "door/home_files.h"
#include "door32/door32_drop.h"
#include "platform/charset/counted_string.h"
#include "platform/dos/dos_errors.h"
#include "platform/files/descriptors.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/files/plain_open.h"
#include "platform/files/private_file.h"
#include "platform/host/line_connect.h"
#include "platform/host/this_process.h"
#include "platform/host/user_accounts.h"
#include "platform/wire/line_name.h"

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

// The lock file's host path, for a look and for a message.
std::string LockPath(long node) { return HostPathOf(View(LockName(node))); }

// Which of the lock file's rules refused `path`, and whose it is: the
// sysop learns what to mend (a link to remove, a mode, an owner).
std::string RefusalOf(const std::string& path, const ListSharing& sharing) {
  PathFacts facts = LookAtItself(path);
  if (facts.link) return "a symbolic link, never followed here";
  if (!facts.found) return "not a lock file of the nodes'";
  if (!facts.regular) return "not a regular file";
  if ((facts.mode & 0007) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", facts.mode & 07777);
    return std::string("open to others (mode ") + mode + "); a lock file of the nodes' is 0600 "
           "(0660 for lists shared by a group)";
  }
  return "it belongs to " + UserName(facts.owner) + ", not to the door's user " +
         UserName(EffectiveUserId()) + ", root or the lists' owner " + UserName(sharing.owner);
}

// The words for a home that is not there: the directory of `path`.
std::string HomeMissing(const std::string& path) {
  return "the BBS home directory " + path.substr(0, path.rfind('/')) + " is missing";
}

// Why the lock file could not be had, as the door says it: the directory
// that is missing, the rule that refused the file, or the system's words.
std::string LockFailure(long node, const FileFailure& err, const ListSharing& sharing) {
  std::string path = LockPath(node);
  if (err == kDosPathNotFound) return HomeMissing(path);
  if (err == kDosAccessDenied) return path + ": " + RefusalOf(path, sharing);
  return path + ": " + FailureReason(err);
}

// The node's lock file, made and trusted by the rules of the lists' lock:
// no permission for others (0600, 0660 when the lists are shared by a
// group), never through a link, owned by someone trusted. Lists not there
// yet are the door's user's alone. Open across exec (FD_CLOEXEC cleared):
// the door that runs in this process keeps it.
bool OpenLock(long node, int& fd, HostFailure& failure) {
  ListSharing sharing;
  FileFailure err = ListSharingOf(View(Joined(HomeDir(), kPlainListName)), sharing);
  if (err == kDosFileNotFound) sharing = ListSharing{EffectiveUserId(), EffectiveGroupId(), false};
  fd = -1;
  if (err != 0 && err != kDosFileNotFound) {
    // The plain list decides who shares the lock: a list refused is named.
    std::string list = HostPathOf(View(Joined(HomeDir(), kPlainListName)));
    failure.why = err == kDosPathNotFound ? HomeMissing(list) : list + ": " + FailureReason(err);
    return false;
  }
  err = PrivateOpenLock(View(LockName(node)), sharing, fd);
  if (err != 0) {
    failure.why = LockFailure(node, err, sharing);
    return false;
  }
  KeepOpenAcrossExec(fd);
  return true;
}

// The node's lock file for a look, which creates nothing: false with
// `missing` for a node without its file, else with the reason. Walked on
// descriptors, opened with O_NONBLOCK | O_NOFOLLOW and judged on its
// descriptor: a named pipe or a device in its place holds nothing up and
// is refused.
bool OpenToPeek(long node, int& fd, bool& missing, HostFailure& failure) {
  FileFailure err = PrivateOpenToPeek(View(LockName(node)), fd);
  missing = err == kDosFileNotFound;
  if (err != 0) {
    if (missing) return false;
    std::string path = LockPath(node);
    failure.why = err == kDosPathNotFound ? HomeMissing(path) : path + ": " + FailureReason(err);
    return false;
  }
  if (LookAtDescriptor(fd).regular) return true;
  CloseDescriptor(fd);
  fd = -1;
  failure.why = LockPath(node) + ": not a lock file of the nodes' (no regular file)";
  return false;
}

// A POSIX record lock (fcntl F_SETLK): it belongs to the process, survives
// exec, a child never inherits it, and it ends with the process. `taken`
// when it is held now; a peek only asks (F_GETLK) whether it could be, and
// a peek that can't ask counts as held. False with the reason when a lock
// can't be tried.
bool TryLock(int fd, bool peek, bool& taken, HostFailure& failure) {
  if (!peek) return TakeProcessLock(fd, taken, failure);
  bool free = false;
  taken = ProcessLockFree(fd, free, failure) && free;
  return true;
}

// dialroll-door32 catches no hang-up signal: SIGHUP and SIGTERM end it
// where they come, so a connect never has a signal to give up for.
bool NeverGiveUp() { return false; }

bool OpenLine(const LineName& name, int& fd, HostFailure& failure) {
  if (name.form == LineForm::Inherited) return DuplicateDescriptor(name.fd, fd, failure);
  if (name.form == LineForm::Device) return OpenToWriteAtOnce(name.path, fd, failure);
  return ConnectLine(name, NeverGiveUp, fd, failure);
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

bool TakeFreeNode(const NodeRange& range, bool peek, long& free, HostFailure& failure) {
  free = 0;
  for (long node = range.first; node <= range.last; ++node) {
    int fd = -1;
    bool missing = false;
    if (peek && !OpenToPeek(node, fd, missing, failure)) {
      if (missing) free = node;
      return missing;
    }
    if (!peek && !OpenLock(node, fd, failure)) return false;
    bool taken = false;
    HostFailure lock;
    bool tried = TryLock(fd, peek, taken, lock);
    if (tried && taken) {
      if (peek) CloseDescriptor(fd);
      free = node;
      return true;
    }
    CloseDescriptor(fd);
    if (!tried) {
      failure.why = LockPath(node) + ": " + lock.why;
      return false;
    }
  }
  return true;
}

void TellAllNodesBusy(const std::string& line) {
  LineName name;
  std::string why;
  if (!ParseLineName(line, name, why)) return;
  IgnoreBrokenPipes();  // a caller already gone is no death
  int fd = -1;
  HostFailure failure;
  if (!OpenLine(name, fd, failure)) return;  // the caller can't be told
  WriteAll(fd, kBusy, sizeof kBusy - 1);
  CloseDescriptor(fd);
}
