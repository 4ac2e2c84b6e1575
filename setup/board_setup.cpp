#include "setup/board_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/bbs_config.h"
#include "setup/board_setup_files.h"
#include "setup/board_setup_mounts.h"
#include "setup/board_setup_sysop.h"
#include "platform/host/console_socket.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"
#include "platform/files/whole_file.h"
#include "platform/host/user_accounts.h"

namespace {

using Lines = SetupLines;

// Whether the door could open an existing file for writing (read-write,
// faccessat(R_OK | W_OK) as this user); else why not.
bool OpensForWriting(const std::string& path, HostFailure& failure) {
  PathFacts facts = LookAt(path);
  if (!facts.found) {
    failure = facts.failure;
    return false;
  }
  if (facts.directory) failure.why = "is a directory";
  else if (HasReadOnlyAttribute(path)) failure.why = "is read-only (no write permission bit)";
  else if (!MayReadAndWrite(path)) failure.why = "can't be read and written by this user";
  else return true;
  return false;
}

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// A directory the door writes in, which another user could plant a link
// in. Every user's write bit (S_IWOTH) is a problem, the sticky bit
// (S_ISVTX) or not (others may still make the names the door has not made
// yet); a group's (S_IWGRP) is a warning, unless the group is the door's
// user's own.
void CheckOpenToOthers(Lines& lines, const std::string& what, const std::string& dir) {
  PathFacts facts = LookAt(dir);
  if (!facts.found) return;
  std::string named = what + " " + dir;
  if (facts.mode & kOthersMayWrite) {
    std::string sticky = (facts.mode & kStickyBit) ? ", sticky: others may still make the names "
                                                  "the door has not made yet"
                                                : "";
    Problem(lines, named + " may be written by every user (mode " + Octal(facts.mode) + sticky +
                       "): another user could plant a link there; chmod o-w " + dir);
  } else if ((facts.mode & kGroupMayWrite) && !IsPrivateGroup(facts.group, CurrentUser().uid)) {
    Warn(lines, named + " may be written by the group " + GroupName(facts.group) +
                    ": a member could plant a link there; chmod g-w " + dir +
                    " unless every member is trusted");
  }
}

// Writes a new express.cf0 naming the text directory; gives whether it did.
bool WriteConfig(Lines& lines, const std::string& home, const std::string& dir) {
  std::string path = JoinPath(home, kConfigFileName);
  if (!TextDirFits(dir)) {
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
  HostFailure failure;
  if (!CreateWhole(path, record, failure)) {
    CantCreate(lines, failure, home, "can't write " + path + ": " + failure.why);
    return false;
  }
  Say(lines, "wrote " + path + " with the text directory " + dir);
  return true;
}

// An existing express.cf0: the door opens it for reading and writing and
// reads a whole record.
bool CheckConfig(Lines& lines, const std::string& path, std::string& dir) {
  HostFailure failure;
  if (!OpensForWriting(path, failure)) {
    Refused(lines, path, path + " " + failure.why + ": the door opens it for reading and writing");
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
    HostFailure failure;
    if (!OpensForWriting(screen, failure))
      Refused(lines, screen, screen + " " + failure.why, given);
  }
}

void EnsureList(Lines& lines, const std::string& home, std::string_view name) {
  std::string path;
  HostFailure failure;
  if (!FindAsDoor(JoinPath(home, name), path)) {
    path = JoinPath(home, name);
    if (!CreateWhole(path, "", failure)) {
      CantCreate(lines, failure, home, "can't create " + path + ": " + failure.why);
      return;
    }
    Say(lines, "created the empty list " + path);
  } else if (IsLinkToNothing(path)) {  // the door creates the target, and the link stays
    if (!CreateLinkTarget(path, failure)) {
      Problem(lines, "can't create the list " + path + " links to: " + failure.why);
      return;
    }
    Say(lines, "created the empty list " + path + " links to");
  }
  if (!OpensForWriting(path, failure)) {
    Refused(lines, path, path + " " + failure.why + ": the door stops with error 5");
  }
}

// The files the door opens for writing that setup does not make: the door
// information files, and the nodes' lock file and journal once a door has
// made them.
void CheckDoorsOwnFiles(Lines& lines, const std::string& home) {
  for (const std::string& path : DoorInfoFiles(home)) {
    HostFailure failure;
    if (!OpensForWriting(path, failure)) {
      Refused(lines, path, path + " " + failure.why + ": the door finds no door information there");
    }
  }
  for (std::string_view name : {kLockFileName, kJournalFileName}) {
    std::string path;
    HostFailure failure;
    if (!FindAsDoor(JoinPath(home, name), path)) continue;
    if (!OpensForWriting(path, failure))
      Refused(lines, path, path + " " + failure.why + ": the door can't add an entry");
  }
}

// DIALROLL_CONSOLE=off: the door offers no console socket, which is said.
bool ConsoleTurnedOff(Lines& lines) {
  if (ConsoleSocketWanted()) return false;
  Say(lines, "DIALROLL_CONSOLE=off: the door offers no console socket");
  return true;
}

// The directory of the console socket is safe for the door's user.
void CheckConsoleRunDir(Lines& lines) {
  std::string dir = ConsoleRunDir();
  HostFailure failure;
  if (!RunDirIsSafe(dir, failure)) {
    Problem(lines, "the console's run directory " + dir + " " + failure.why);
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
  if (facts.failure.missing && request.makeDirectories) {
    HostFailure failure;
    if (!MakeDirectory(home, failure)) {
      Problem(lines, "can't make the home directory " + home + ": " + failure.why);
      return false;
    }
    Say(lines, "made the home directory " + home);
    return true;
  }
  if (facts.failure.missing) {
    Problem(lines, "home directory " + home + " does not exist");
    return false;
  }
  if (!facts.found || !facts.directory) {
    Problem(lines, "home directory " + home + " can't be used by this user: " +
                       (!facts.found ? facts.failure.why : "not a directory"));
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
  if (IsDirectory(dir) || !TextDirFits(dir)) return;
  HostFailure failure;
  if (!MakeDirectory(dir, failure)) {
    if (!failure.missing) Problem(lines, "can't make the text directory " + dir + ": " + failure.why);
    return;
  }
  Say(lines, "made the text directory " + dir);
}

}  // namespace

std::vector<SetupLine> SetUpBoardHome(const SetupRequest& request) {
  Lines lines;
  if (!CheckHome(lines, request)) return lines;
  const std::string& home = request.home;
  CheckLocksShared(lines, home);
  std::string config, wanted = TextDirFor(request.textDir), dir;
  if (!FindAsDoor(JoinPath(home, kConfigFileName), config)) {
    if (request.makeDirectories) MakeTextDir(lines, wanted);
    // The text directory is looked at even when express.cf0 can't be
    // written, so that one run names every problem.
    if (WriteConfig(lines, home, wanted) || IsDirectory(wanted)) CheckTextDir(lines, wanted, true);
  } else if (CheckConfig(lines, config, dir)) {
    std::string note = dir == wanted ? "" : " (kept as it is; " + wanted + " not used)";
    Say(lines, config + " names the text directory " + dir + note);
    CheckTextDir(lines, dir, TextDirHost(dir) == wanted);
  }
  EnsureList(lines, home, kPlainListName);
  EnsureList(lines, home, kAnsiListName);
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
