#include "door/board_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/bbs_config.h"
#include "platform/dos_files.h"
#include "platform/console_socket.h"

const char kDefaultChatStart[] =
    "\x1b[1;36m*** The sysop is here to chat with you ***\x1b[0m\r\n";

namespace {

using Lines = std::vector<SetupLine>;

void Say(Lines& lines, std::string text) { lines.push_back({false, std::move(text)}); }
void Problem(Lines& lines, std::string text) { lines.push_back({true, std::move(text)}); }

std::string Joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// The file as the door finds it: under a name that differs only in case
// when the name as written does not exist. Gives whether it exists.
bool Find(const std::string& dosName, std::string& hostPath) {
  bool exists = false;
  return ResolveDosName(dosName, hostPath, exists) == 0 && exists;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` with exactly `bytes`, never over an existing file; a file
// that could not be written whole is removed again. Gives the errno, or 0.
int CreateWhole(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  for (size_t done = 0; done < bytes.size() && err == 0;) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) err = errno;
  }
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) unlink(path.c_str());
  return err;
}

// A symbolic link whose target is not there yet: the door creates the
// target, and the link stays.
bool IsLinkToNothing(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Why the door could not open an existing file for writing, or empty.
std::string NotWritable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (HasReadOnlyAttribute(path)) return "is read-only (no write permission bit)";
  if (access(path.c_str(), R_OK | W_OK) != 0) return "can't be read and written by this user";
  return "";
}

// The text directory as the sysop means it: absolute, ending with a slash,
// since the door puts the screen's name right behind it.
std::string TextDirFor(const std::string& asGiven) {
  std::string dir = asGiven;
  if (dir.empty() || dir[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) dir = Joined(cwd, dir == "." ? "" : dir);
    std::free(cwd);
  }
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Writes a new express.cf0 naming the text directory; gives whether it did.
bool WriteConfig(Lines& lines, const std::string& path, const std::string& dir) {
  if (dir.size() > kTextDirCapacity) {
    Problem(lines, "text directory " + dir + " is longer than the " +
                       std::to_string(kTextDirCapacity) +
                       " characters express.cf0 holds; express.cf0 not written");
    return false;
  }
  if (!IsDirectory(dir)) {
    Problem(lines, "text directory " + dir + " does not exist; express.cf0 not written");
    return false;
  }
  std::string record(kConfigRecordSize, '\0');
  record[kTextDirOffset] = static_cast<char>(dir.size());
  record.replace(kTextDirOffset + 1, dir.size(), dir);
  if (int err = CreateWhole(path, record)) {
    Problem(lines, "can't write " + path + ": " + std::strerror(err));
    return false;
  }
  Say(lines, "wrote " + path + " with the text directory " + dir);
  return true;
}

// Reads the text directory from an existing express.cf0, as the door does
// (its length byte taken up to the field's capacity). False when the file
// holds less than one record or can't be read.
bool ReadTextDir(Lines& lines, const std::string& path, std::string& dir) {
  std::string why = NotWritable(path);
  if (!why.empty()) {
    Problem(lines, path + " " + why + ": the door opens it for reading and writing");
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char record[kConfigRecordSize];
  long got = fd < 0 ? -1 : DosReadUpTo(fd, record, sizeof record);
  if (fd >= 0) close(fd);
  if (got != static_cast<long>(sizeof record)) {
    Problem(lines, path + " holds less than one record of " +
                       std::to_string(kConfigRecordSize) +
                       " bytes: the door stops with error 100");
    return false;
  }
  uint8_t length = static_cast<uint8_t>(record[kTextDirOffset]);
  if (length > kTextDirCapacity) length = kTextDirCapacity;
  dir.assign(record + kTextDirOffset + 1, length);
  return true;
}

void CheckTextDir(Lines& lines, const std::string& dir) {
  if (dir.empty()) {
    Say(lines, "express.cf0 names no text directory: the logoff screens go "
               "into the door's current directory");
    return;
  }
  char last = dir.back();
  if (last != '/' && last != '\\') {
    Problem(lines, "text directory " + dir + " does not end with / or \\: the "
                   "door would write " + dir + "logoff.asc");
    return;
  }
  std::string screen;
  bool exists = false;
  if (ResolveDosName(dir + "logoff.asc", screen, exists) != 0) {
    Problem(lines, "text directory " + dir + " does not exist");
    return;
  }
  std::string host = screen.substr(0, screen.rfind('/') + 1);
  if (access(host.c_str(), W_OK | X_OK) != 0) {
    Problem(lines, "text directory " + host + " is not writable by this user");
    return;
  }
  for (const char* name : {"logoff.asc", "logoff.ans"}) {
    if (!Find(dir + name, screen) || IsLinkToNothing(screen)) continue;
    std::string why = NotWritable(screen);
    if (!why.empty()) Problem(lines, screen + " " + why);
  }
}

void EnsureList(Lines& lines, const std::string& home, const char* name) {
  std::string path;
  if (!Find(Joined(home, name), path)) {
    path = Joined(home, name);
    if (int err = CreateWhole(path, "")) {
      Problem(lines, "can't create " + path + ": " + std::strerror(err));
      return;
    }
    Say(lines, "created the empty list " + path);
  } else if (IsLinkToNothing(path)) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);  // follows the link
    if (fd < 0) {
      Problem(lines, "can't create the list " + path + " links to: " + std::strerror(errno));
      return;
    }
    close(fd);
    Say(lines, "created the empty list " + path + " links to");
  }
  std::string why = NotWritable(path);
  if (!why.empty()) Problem(lines, path + " " + why + ": the door stops with error 5");
}

void EnsureChatStart(Lines& lines, const std::string& home) {
  std::string path;
  if (Find(Joined(home, "chatstar.asc"), path)) return;
  path = Joined(home, "chatstar.asc");
  if (int err = CreateWhole(path, kDefaultChatStart)) {
    Problem(lines, "can't write " + path + ": " + std::strerror(err));
    return;
  }
  Say(lines, "wrote a default chat start screen " + path);
}

void CheckRunDir(Lines& lines) {
  const char* console = std::getenv("DIALROLL_CONSOLE");
  if (console != nullptr && std::strcmp(console, "off") == 0) {
    Say(lines, "DIALROLL_CONSOLE=off: the door offers no console socket");
    return;
  }
  std::string dir = ConsoleRunDir();
  std::string why = RunDirProblem(dir);
  if (!why.empty()) {
    Problem(lines, "the console's run directory " + dir + " " + why);
    return;
  }
  Say(lines, "the console's run directory " + dir + " is safe for uid " +
                 std::to_string(geteuid()));
}

}  // namespace

std::vector<SetupLine> SetUpBoardHome(const std::string& home,
                                      const std::string& textDir) {
  Lines lines;
  if (!IsDirectory(home)) {
    Problem(lines, "home directory " + home + " does not exist");
    return lines;
  }
  std::string config, wanted = TextDirFor(textDir), dir;
  if (!Find(Joined(home, "express.cf0"), config)) {
    if (WriteConfig(lines, Joined(home, "express.cf0"), wanted)) CheckTextDir(lines, wanted);
  } else if (ReadTextDir(lines, config, dir)) {
    std::string note = dir == wanted ? "" : " (kept as it is; " + wanted + " not used)";
    Say(lines, config + " names the text directory " + dir + note);
    CheckTextDir(lines, dir);
  }
  EnsureList(lines, home, "dlroll.!sc");
  EnsureList(lines, home, "dlroll.!ns");
  EnsureChatStart(lines, home);
  CheckRunDir(lines);
  return lines;
}

bool HomeIsReady(const std::vector<SetupLine>& lines) {
  for (const SetupLine& line : lines) {
    if (line.problem) return false;
  }
  return true;
}
