/*
 * Provides what the sysop's side of the door needs: the two chat screens, made when missing, and a
 * check of the user editor. The start screen lies in the home itself, while the end screen has a
 * DOS path on drive C, which is mapped to a directory below the home unless the environment
 * already maps it elsewhere. A start screen that can't be written is a problem that leaves the
 * home not ready; trouble with the end screen or the editor gives only warnings.
 */
#include "door/board_setup_sysop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "door/sysop_chat.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"

const char kDefaultChatStart[] =
    "\x1b[1;36m*** The sysop is here to chat with you ***\x1b[0m\r\n";
const char kDefaultChatEnd[] =
    "\x1b[1;36m*** The sysop has left the chat: back to the door ***\x1b[0m\r\n";

namespace {

constexpr const char kDriveC[] = "DIALROLL_DRIVE_C";

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void EnsureChatStart(SetupLines& lines, const std::string& home) {
  std::string path;
  if (FindAsDoor(JoinedPath(home, kChatStartScreen), path)) return;
  path = JoinedPath(home, kChatStartScreen);
  if (int err = CreateWhole(path, kDefaultChatStart)) {
    CantCreate(lines, err, home, "can't write " + path + ": " + std::strerror(err));
    return;
  }
  Say(lines, "wrote a default chat start screen " + path);
}

// Makes the chat end screen's directories below `drive` and the screen in
// the last one, each found first without regard to case. Gives the
// screen's path, or empty after a warning.
std::string MakeChatEnd(SetupLines& lines, const std::string& drive) {
  const std::string wanted = ChatEndBelow(drive);
  std::string path;
  if (FindAsDoor(wanted, path)) return path;
  std::vector<std::string> dirs = ChatEndDirsBelow(drive);
  // Parents come before children, as each directory can only be made inside an existing one; the
  // drive itself goes first.
  dirs.insert(dirs.begin(), drive);
  for (const std::string& dir : dirs) {
    std::string host = dir;
    // Even when the lookup fails, `host` is taken as the path to make. The drive is a host path
    // already and skips the lookup.
    if (dir != drive && FindAsDoor(dir, host)) continue;
    if (int err = MakeDirectory(host); err != 0 && err != EEXIST) {
      Warn(lines, "can't make " + host + " for the chat end screen: " + std::strerror(err));
      return "";
    }
  }
  // The first lookup ran before the directories existed, so its path can't be relied on.
  FindAsDoor(wanted, path);  // the directories as they now are
  if (int err = CreateWhole(path, kDefaultChatEnd)) {
    Warn(lines, "can't write the chat end screen " + path + ": " + std::strerror(err) +
                    "; the chat ends without one");
    return "";
  }
  Say(lines, "wrote a default chat end screen " + path);
  return path;
}

void EnsureChatEnd(SetupLines& lines, const std::string& home) {
  const std::string drive = HomeDriveC(home);
  const char* set = std::getenv(kDriveC);
  // Trimmed so that "/srv/bbs/drive-c/" compares equal to the home's own drive.
  std::string mapped = set != nullptr ? WithoutTrailingSlashes(set) : "";
  std::string path;
  bool found = FindAsDoor(std::string(kChatEndScreen), path);
  std::string endScreen = std::string(kChatEndScreen);
  // With drive C mapped elsewhere, a screen made below the home would not be the one the door
  // opens, so none is made.
  if (!found && !mapped.empty() && mapped != drive) {
    Warn(lines, "no chat end screen " + HostPathAsWritten(kChatEndScreen) + " (" + endScreen + " with " + kDriveC + "=" +
                    mapped + "): the chat ends without one");
    return;
  }
  if (!found) path = MakeChatEnd(lines, drive);
  if (path.empty()) return;
  Say(lines, "the chat end screen " + endScreen + " is " + path);
  // The added "/" keeps a sibling such as "drive-c2" from matching. A screen found outside the
  // home's drive needs no setting from here.
  if (path.starts_with(drive + "/")) {
    lines.push_back({SetupLine::Kind::Setting, std::string(kDriveC) + "=" + drive});
  }
}

}  // namespace

std::string HomeDriveC(const std::string& home) {
  return JoinedPath(WithoutTrailingSlashes(AbsolutePath(home)), "drive-c");
}

std::string ChatEndBelow(const std::string& drive) {
  // c:\bbs\node0\chatend.asc without its drive, below `drive`.
  return drive + std::string(kChatEndScreen.substr(2));
}

std::vector<std::string> ChatEndDirsBelow(const std::string& drive) {
  std::string below = ChatEndBelow(drive);
  std::vector<std::string> dirs;
  // With drive "/b/drive-c" the search starts past the first backslash and gives "/b/drive-c\bbs",
  // then "/b/drive-c\bbs\node0"; the file name has no backslash after it and is left out.
  for (size_t at = drive.size() + 1; (at = below.find('\\', at)) != std::string::npos; ++at)
    dirs.push_back(below.substr(0, at));
  return dirs;
}

void EnsureChatScreens(SetupLines& lines, const std::string& home) {
  EnsureChatStart(lines, home);
  EnsureChatEnd(lines, home);
}

void CheckUserEditor(SetupLines& lines, const std::string& home) {
  std::string path;
  if (!FindAsDoor(JoinedPath(home, "usered.exe"), path)) {
    Warn(lines, "no user editor " + path + ": F6 ends the call (Dos error #2); put the "
                "BBS's user editor there, or a script that runs it, or leave F6 alone");
    return;
  }
  PathFacts facts = LookAt(path);
  // Directories can carry execute permission too, so they are ruled out separately.
  if (facts.directory || !MayRun(path)) {
    Warn(lines, "the user editor " + path + " can't be run by this user: F6 ends the call");
  }
}
