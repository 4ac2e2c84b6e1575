/*
 * Sees to the files behind the sysop's keys: default chat screens are written where missing, and a
 * user editor that is missing or can't be run gets a warning. EnsureChatEnd first asks whether the
 * door's lookup of the C: name succeeds, and calls MakeChatEnd only when DIALROLL_DRIVE_C is
 * unset, empty or already names the home's drive-c. Names below the drive are a host path followed
 * by a DOS tail until FindAsDoor resolves them.
 */
#include "setup/board_setup_sysop.h"

#include <cstdlib>

#include "door/sysop_chat.h"
#include "door/sysop_programs.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"
#include "platform/files/whole_file.h"

const char kDefaultChatStart[] =
    "\x1b[1;36m*** The sysop is here to chat with you ***\x1b[0m\r\n";
const char kDefaultChatEnd[] =
    "\x1b[1;36m*** The sysop has left the chat: back to the door ***\x1b[0m\r\n";

namespace {

constexpr const char kDriveC[] = "DIALROLL_DRIVE_C";

// Lets two spellings of a directory compare equal as strings; the size test keeps "/" from
// becoming empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void EnsureChatStart(SetupLines& lines, const std::string& home) {
  std::string path;
  if (FindAsDoor(JoinPath(home, kChatStartScreen), path)) return;
  // The lookup may have changed `path`, so the name to create is set afresh.
  path = JoinPath(home, kChatStartScreen);
  HostFailure failure;
  if (!CreateWhole(path, kDefaultChatStart, failure)) {
    CantCreate(lines, failure, home, "can't write " + path + ": " + failure.why);
    return;
  }
  Say(lines, "wrote a default chat start screen " + path);
}

// Makes the chat end screen's directories below `drive` and the screen in
// the last one, each found first without regard to case. Gives the
// screen's path, or false after a warning.
bool MakeChatEnd(SetupLines& lines, const std::string& drive, std::string& path) {
  const std::string wanted = ChatEndBelow(drive);
  if (FindAsDoor(wanted, path)) return true;
  std::vector<std::string> dirs = ChatEndDirsBelow(drive);
  // ChatEndDirsBelow begins beneath the drive, so the drive itself goes in front: each parent must
  // be made before its child.
  dirs.insert(dirs.begin(), drive);
  HostFailure failure;
  for (const std::string& dir : dirs) {
    std::string host = dir;
    // The drive skips this lookup and goes straight to MakeDirectory, where `taken` lets one that
    // already exists pass.
    if (dir != drive && FindAsDoor(dir, host)) continue;
    if (!MakeDirectory(host, failure) && !failure.taken) {
      Warn(lines, "can't make " + host + " for the chat end screen: " + failure.why);
      return false;
    }
  }
  // The result is ignored because only the path is wanted; the first lookup ran before the
  // directories were there.
  FindAsDoor(wanted, path);  // the directories as they now are
  if (!CreateWhole(path, kDefaultChatEnd, failure)) {
    Warn(lines, "can't write the chat end screen " + path + ": " + failure.why +
                    "; the chat ends without one");
    return false;
  }
  Say(lines, "wrote a default chat end screen " + path);
  return true;
}

void EnsureChatEnd(SetupLines& lines, const std::string& home) {
  const std::string drive = HomeDriveC(home);
  const char* set = std::getenv(kDriveC);
  std::string mapped = set != nullptr ? WithoutTrailingSlashes(set) : "";
  std::string path;
  bool found = FindAsDoor(std::string(kChatEndScreen), path);
  std::string endScreen = std::string(kChatEndScreen);
  // With drive C: mapped elsewhere, a screen made below the home's drive-c would not be found by
  // the door, so none is written.
  if (!found && !mapped.empty() && mapped != drive) {
    Warn(lines, "no chat end screen " + HostPathAsWritten(kChatEndScreen) + " (" + endScreen + " with " + kDriveC + "=" +
                    mapped + "): the chat ends without one");
    return;
  }
  if (!found && !MakeChatEnd(lines, drive, path)) return;
  Say(lines, "the chat end screen " + endScreen + " is " + path);
  // The setting is needed only for a screen below the home's own drive; the added slash keeps a
  // sibling such as drive-c2 from matching.
  if (path.starts_with(drive + "/")) {
    lines.push_back({SetupLine::Kind::Setting, std::string(kDriveC) + "=" + drive});
  }
}

}  // namespace

std::string HomeDriveC(const std::string& home) {
  return JoinPath(WithoutTrailingSlashes(AbsolutePath(home)), "drive-c");
}

std::string ChatEndBelow(const std::string& drive) {
  // c:\bbs\node0\chatend.asc without its drive, below `drive`.
  return drive + std::string(kChatEndScreen.substr(2));
}

std::vector<std::string> ChatEndDirsBelow(const std::string& drive) {
  std::string below = ChatEndBelow(drive);
  std::vector<std::string> dirs;
  // The search starts behind the first backslash. For /h/drive-c\bbs\node0\chatend.asc it gives
  // /h/drive-c\bbs, then /h/drive-c\bbs\node0, outermost first, as MakeChatEnd needs them.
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
  if (!FindAsDoor(JoinPath(home, kUserEditorName), path)) {
    Warn(lines, "no user editor " + path + ": F6 ends the call (Dos error #2); put the "
                "BBS's user editor there, or a script that runs it, or leave F6 alone");
    return;
  }
  PathFacts facts = LookAt(path);
  // A directory can carry execute permission too, so it is ruled out by itself.
  if (facts.directory || !MayRun(path)) {
    Warn(lines, "the user editor " + path + " can't be run by this user: F6 ends the call");
  }
}
