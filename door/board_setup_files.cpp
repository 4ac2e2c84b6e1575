/*
 * Does the groundwork for getting a board's home ready: paths are looked up as the door looks them
 * up, new files are made whole or not at all, and refusals become lines for the sysop. A failed
 * creation travels as an errno to the caller, which words it and hands it back here to be judged
 * by ownership. Nothing is remembered between calls; results go into the caller's list and
 * strings.
 */
#include "door/board_setup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "door/bbs_config.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/host/user_accounts.h"

// The order of the tests picks the advice: a read-only file comes first because a new owner would
// not cure it, and links are sorted out before any chown is named.
void Refused(SetupLines& lines, const std::string& path, const std::string& text,
             bool rootGives) {
  PathFacts facts = LookAt(path);
  UserAccount me = CurrentUser();
  if (HasReadOnlyAttribute(path)) {  // no owner can write it either
    Problem(lines, text + " (chmod u+w " + path + ")");
  } else if (facts.err != 0 || facts.owner == me.uid) {
    Problem(lines, text);
  } else if (IsSymbolicLink(path)) {  // a chown would follow it: nothing to suggest blindly
    Problem(lines, text + " (it is a symbolic link to a file of " + UserName(facts.owner) +
                       "'s: remove the link, or give its target to " + me.name +
                       " by hand if the link is meant)");
  } else if (rootGives) {
    Problem(lines, text + " (it belongs to " + UserName(facts.owner) + ", not to " + me.name + ")",
            true);
  } else {
    Problem(lines, text + " (it belongs to " + UserName(facts.owner) + "; as root: chown " +
                       me.name + ": " + path + ")");
  }
}

// Creating a file needs write permission on its directory, so on EACCES the owner of `dir` is
// examined, not that of the file, which does not exist.
void CantCreate(SetupLines& lines, int err, const std::string& dir, const std::string& text) {
  if (err == EACCES) Refused(lines, dir, text);
  else Problem(lines, text);
}

int CreateWhole(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  // A short write continues from `done`, and EINTR simply tries again.
  for (size_t done = 0; done < bytes.size() && err == 0;) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) err = errno;
  }
  // A delayed write error may show only at close; an earlier error is kept in preference.
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) unlink(path.c_str());
  return err;
}

std::string JoinedPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// Callers go on to use `hostPath` after a false too, as the path to create or to name in a
// warning.
bool FindAsDoor(const std::string& dosName, std::string& hostPath) {
  bool exists = false;
  return ResolveDosName(dosName, hostPath, exists) == 0 && exists;
}

std::string AbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    // For "." the join leaves "/srv/bbs/", which the loop below trims to "/srv/bbs".
    absolute = cwd != nullptr ? JoinedPath(cwd, path == "." ? "" : path) : "";
    std::free(cwd);
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

std::string TextDirFor(const std::string& asGiven) {
  std::string dir = asGiven.empty() || asGiven[0] != '/' ? AbsolutePath(asGiven) : asGiven;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool ReadConfigTextDir(const std::string& path, std::string& dir) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char record[kConfigRecordSize];
  long got = fd < 0 ? -1 : DosReadUpTo(fd, record, sizeof record);
  if (fd >= 0) close(fd);
  if (got != static_cast<long>(sizeof record)) return false;
  uint8_t length = static_cast<uint8_t>(record[kTextDirOffset]);
  // The clamp keeps a damaged length byte from reading past the field.
  if (length > kTextDirCapacity) length = kTextDirCapacity;
  dir.assign(record + kTextDirOffset + 1, length);
  return true;
}

std::string TextDirHost(const std::string& dir) {
  std::string screen;
  bool exists = false;
  // Only the directory matters here: `exists` is ignored, so a text directory without the screen
  // still counts.
  if (ResolveDosName(dir + std::string(kScreenFiles[0]), screen, exists) != 0) return "";
  return screen.substr(0, screen.rfind('/') + 1);
}


std::vector<std::string> DoorInfoFiles(const std::string& home) {
  constexpr std::string_view kPrefix = "pcedoor.da";
  std::vector<std::string> paths;
  for (const std::string& name : DirectoryNames(home)) {
    // A bare "pcedoor.da" is passed over; "PCEDOOR.DA1" matches.
    bool match = name.size() > kPrefix.size();
    for (size_t i = 0; match && i < kPrefix.size(); ++i)
      match = std::tolower(static_cast<unsigned char>(name[i])) == kPrefix[i];
    if (match) paths.push_back(JoinedPath(home, name));
  }
  return paths;
}
