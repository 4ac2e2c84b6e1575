/*
 * Makes the missing home and text directory, then hands them and the door's files in them to one
 * user account. GiveBoardHome first collects every path into one list, in the order the ownership
 * must change, and only then passes each to Give. What happens on the way is appended to a shared
 * list of lines, which is also the result. A path that can't be given adds its line and the rest
 * still go on.
 */
#include "setup/board_owner.h"

#include <string>

#include "setup/board_setup_files.h"
#include "setup/board_setup_sysop.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"

namespace {

// Makes a missing directory; false after a problem.
bool MakeIfMissing(SetupLines& lines, const std::string& what, const std::string& dir) {
  // Only a path reported missing is made; one that LookAt fails on for another reason counts as
  // present here.
  if (!LookAt(dir).failure.missing) return true;
  HostFailure failure;
  if (!MakeDirectory(dir, failure)) {
    Problem(lines, "can't make the " + what + " " + dir + ": " + failure.why);
    return false;
  }
  Say(lines, "made the " + what + " " + dir);
  return true;
}

// The text directory to give: the one the sysop named, made when missing,
// unless express.cf0 names another. Empty when there is none to give.
std::string TextDirToGive(SetupLines& lines, const std::string& home, const std::string& asGiven) {
  std::string wanted = TextDirFor(asGiven), config, dir;
  if (!FindAsDoor(JoinPath(home, kConfigFileName), config)) {
    return MakeIfMissing(lines, "text directory", wanted) ? wanted : "";
  }
  // An express.cf0 that can't be read or names no directory gives an empty result with no line,
  // and the home is still given.
  if (!ReadConfigTextDir(config, dir) || dir.empty()) return "";
  std::string host = TextDirHost(dir);
  if (host == wanted) return host;
  if (!host.empty()) {
    Say(lines, "the text directory " + host + " that " + config + " names is not " + wanted +
                   ": not given to anyone");
  }
  return "";
}

void Give(SetupLines& lines, const std::string& path, const UserAccount& user) {
  uid_t former = 0;
  HostFailure failure;
  switch (GiveToUser(path, user.uid, user.gid, former, failure)) {
    case GiveResult::kGiven:
      Say(lines, "gave " + path + " to " + user.name + " (it was " + UserName(former) + "'s)");
      break;
    case GiveResult::kUntrustedLink:
      Warn(lines, path + " is reached through a symbolic link that root did not make: "
                         "not followed, not given to " + user.name);
      break;
    case GiveResult::kHardLinked:
      Warn(lines, path + " has other hard links: not given to " + user.name + " (chown " +
                      user.name + ": " + path + " if they are meant)");
      break;
    case GiveResult::kNotAFile:
      Warn(lines, path + " is neither a file nor a directory: not given to " + user.name);
      break;
    // A Problem line makes HomeIsReady false; the refusals above are warnings and do not.
    case GiveResult::kFailed:
      Problem(lines, "can't give " + path + " to " + user.name + ": " + failure.why);
      break;
    // Nothing changed, so nothing is said: a second run does not repeat the "gave" lines.
    case GiveResult::kAlreadyTheirs:
    case GiveResult::kMissing:
      break;
  }
}

void GiveIfThere(std::vector<std::string>& paths, const std::string& dosName) {
  std::string path;
  if (FindAsDoor(dosName, path)) paths.push_back(path);
}

}  // namespace

std::vector<SetupLine> GiveBoardHome(const SetupRequest& request, const UserAccount& user) {
  SetupLines lines;
  std::string home = AbsolutePath(request.home);
  // Without a home there is nothing to give, while a text directory that can't be made only leaves
  // textDir empty.
  if (!MakeIfMissing(lines, "home directory", home)) return lines;
  std::string textDir = TextDirToGive(lines, home, request.textDir);
  // The files first, then each directory below the one that holds it.
  std::vector<std::string> paths;
  for (std::string_view name : kHomeFiles) GiveIfThere(paths, JoinPath(home, name));
  for (const std::string& path : DoorInfoFiles(home)) paths.push_back(path);
  if (!textDir.empty()) {
    for (std::string_view name : kScreenFiles) GiveIfThere(paths, textDir + std::string(name));
  }
  std::string drive = HomeDriveC(home);
  GiveIfThere(paths, ChatEndBelow(drive));
  std::vector<std::string> dirs = ChatEndDirsBelow(drive);
  // Walked backwards for the order above: once a directory has its new owner, he can rename
  // entries in it while root is still working on them.
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) GiveIfThere(paths, *dir);
  GiveIfThere(paths, drive);
  // Drops the final slash that the screen names above rely on: "/srv/text/" becomes "/srv/text",
  // and "/" becomes empty, which the loop below skips.
  if (!textDir.empty()) paths.push_back(textDir.substr(0, textDir.size() - 1));
  paths.push_back(home);
  for (const std::string& path : paths) {
    if (path != "/" && !path.empty()) Give(lines, path, user);  // never the whole system
  }
  return lines;
}
