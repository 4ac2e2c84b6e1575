#include "door/board_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/bbs_config.h"
#include "door/board_setup_files.h"
#include "door/board_setup_sysop.h"
#include "platform/host/console_socket.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/host/user_accounts.h"

namespace {

using Lines = SetupLines;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// A directory the door writes in, which another user could plant a link
// in. Every user's write bit is a problem, the sticky bit or not (others
// may still make the names the door has not made yet); a group's is a
// warning, unless the group is the door's user's own.
void CheckOpenToOthers(Lines& lines, const std::string& what, const std::string& dir) {
  PathFacts facts = LookAt(dir);
  if (facts.err != 0) return;
  std::string named = what + " " + dir;
  if (facts.mode & S_IWOTH) {
    std::string sticky = (facts.mode & S_ISVTX) ? ", sticky: others may still make the names "
                                                  "the door has not made yet"
                                                : "";
    Problem(lines, named + " may be written by every user (mode " + Octal(facts.mode) + sticky +
                       "): another user could plant a link there; chmod o-w " + dir);
  } else if ((facts.mode & S_IWGRP) && !IsPrivateGroup(facts.group, CurrentUser().uid)) {
    Warn(lines, named + " may be written by the group " + GroupName(facts.group) +
                    ": a member could plant a link there; chmod g-w " + dir +
                    " unless every member is trusted");
  }
}

// Writes a new express.cf0 naming the text directory; gives whether it did.
bool WriteConfig(Lines& lines, const std::string& home, const std::string& dir) {
  std::string path = JoinedPath(home, "express.cf0");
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
    CantCreate(lines, err, home, "can't write " + path + ": " + std::strerror(err));
    return false;
  }
  Say(lines, "wrote " + path + " with the text directory " + dir);
  return true;
}

// An existing express.cf0: the door opens it for reading and writing and
// reads a whole record.
bool CheckConfig(Lines& lines, const std::string& path, std::string& dir) {
  std::string why = NotWritable(path);
  if (!why.empty()) {
    Refused(lines, path, path + " " + why + ": the door opens it for reading and writing");
    return false;
  }
  if (!ReadConfigTextDir(path, dir)) {
    Problem(lines, path + " holds less than one record of " +
                       std::to_string(kConfigRecordSize) +
                       " bytes: the door stops with error 100");
    return false;
  }
  return true;
}

// The text directory and the screens in it. `given`: it is the one the
// sysop named, which root's set-up gives to the door's user.
void CheckTextDir(Lines& lines, const std::string& dir, bool given) {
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
  std::string host = TextDirHost(dir);
  if (host.empty()) {
    Problem(lines, "text directory " + dir + " does not exist");
    return;
  }
  if (!MayWriteInDirectory(host)) {
    Refused(lines, host, "text directory " + host + " is not writable by this user", given);
  }
  CheckOpenToOthers(lines, "text directory", host);
  for (std::string_view name : kScreenFiles) {
    std::string screen;
    if (!FindAsDoor(dir + std::string(name), screen) || IsLinkToNothing(screen)) continue;
    std::string why = NotWritable(screen);
    if (!why.empty()) Refused(lines, screen, screen + " " + why, given);
  }
}

void EnsureList(Lines& lines, const std::string& home, std::string_view name) {
  std::string path;
  if (!FindAsDoor(JoinedPath(home, name), path)) {
    path = JoinedPath(home, name);
    if (int err = CreateWhole(path, "")) {
      CantCreate(lines, err, home, "can't create " + path + ": " + std::strerror(err));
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
  if (!why.empty()) Refused(lines, path, path + " " + why + ": the door stops with error 5");
}

// The files the door opens for writing that setup does not make: the door
// information files, and the nodes' lock file and journal once a door has
// made them.
void CheckDoorsOwnFiles(Lines& lines, const std::string& home) {
  for (const std::string& path : DoorInfoFiles(home)) {
    std::string why = NotWritable(path);
    if (!why.empty()) {
      Refused(lines, path, path + " " + why + ": the door finds no door information there");
    }
  }
  for (std::string_view name : {kLockFile, kJournalFile}) {
    std::string path;
    if (!FindAsDoor(JoinedPath(home, name), path)) continue;
    std::string why = NotWritable(path);
    if (!why.empty()) Refused(lines, path, path + " " + why + ": the door can't add an entry");
  }
}

// DIALROLL_CONSOLE=off: the door offers no console socket, which is said.
bool ConsoleTurnedOff(Lines& lines) {
  const char* console = std::getenv("DIALROLL_CONSOLE");
  if (console == nullptr || std::strcmp(console, "off") != 0) return false;
  Say(lines, "DIALROLL_CONSOLE=off: the door offers no console socket");
  return true;
}

// The directory of the console socket is safe for the door's user.
void CheckConsoleRunDir(Lines& lines) {
  std::string dir = ConsoleRunDir();
  std::string why = RunDirProblem(dir);
  if (!why.empty()) {
    Problem(lines, "the console's run directory " + dir + " " + why);
    return;
  }
  Say(lines, "the console's run directory " + dir + " is safe for " + CurrentUser().name);
}

// The home: there (made when asked), a directory the door's user may
// write in (the door keeps its lock and its journal there), and closed to
// other users. False when there is nothing more to look at.
bool CheckHome(Lines& lines, const SetupRequest& request) {
  const std::string& home = request.home;
  PathFacts facts = LookAt(home);
  if (facts.err == ENOENT && request.makeDirectories) {
    if (int err = MakeDirectory(home)) {
      Problem(lines, "can't make the home directory " + home + ": " + std::strerror(err));
      return false;
    }
    Say(lines, "made the home directory " + home);
    return true;
  }
  if (facts.err == ENOENT) {
    Problem(lines, "home directory " + home + " does not exist");
    return false;
  }
  if (facts.err != 0 || !facts.directory) {
    Problem(lines, "home directory " + home + " can't be used by this user: " +
                       (facts.err != 0 ? std::strerror(facts.err) : "not a directory"));
    return false;
  }
  if (!MayWriteInDirectory(home)) {
    Refused(lines, home, "home directory " + home + " is not writable by this user, "
                         "who makes the door's lock file and journal there");
  }
  CheckOpenToOthers(lines, "home directory", home);
  return true;
}

// The text directory that a set-up with --user makes when it is missing
// and no express.cf0 names another.
void MakeTextDir(Lines& lines, const std::string& dir) {
  if (IsDirectory(dir) || dir.size() > kTextDirCapacity) return;
  if (int err = MakeDirectory(dir)) {
    if (err != ENOENT) Problem(lines, "can't make the text directory " + dir + ": " + std::strerror(err));
    return;
  }
  Say(lines, "made the text directory " + dir);
}

}  // namespace

std::vector<SetupLine> SetUpBoardHome(const SetupRequest& request) {
  Lines lines;
  if (!CheckHome(lines, request)) return lines;
  const std::string& home = request.home;
  std::string config, wanted = TextDirFor(request.textDir), dir;
  if (!FindAsDoor(JoinedPath(home, "express.cf0"), config)) {
    if (request.makeDirectories) MakeTextDir(lines, wanted);
    // The text directory is looked at even when express.cf0 can't be
    // written, so that one run names every problem.
    if (WriteConfig(lines, home, wanted) || IsDirectory(wanted)) CheckTextDir(lines, wanted, true);
  } else if (CheckConfig(lines, config, dir)) {
    std::string note = dir == wanted ? "" : " (kept as it is; " + wanted + " not used)";
    Say(lines, config + " names the text directory " + dir + note);
    CheckTextDir(lines, dir, TextDirHost(dir) == wanted);
  }
  EnsureList(lines, home, "dlroll.!sc");
  EnsureList(lines, home, "dlroll.!ns");
  CheckDoorsOwnFiles(lines, home);
  EnsureChatScreens(lines, home);
  CheckUserEditor(lines, home);
  if (!ConsoleTurnedOff(lines)) CheckConsoleRunDir(lines);
  return lines;
}

bool HomeIsReady(const std::vector<SetupLine>& lines) {
  for (const SetupLine& line : lines) {
    if (line.kind == SetupLine::Kind::Problem) return false;
  }
  return true;
}
