/*
 * Turns a failure to use a path into a line that tells how to mend it, and finds the board's files
 * by the door's own DOS name lookup. CantCreate hands a denied creation to Refused, which picks
 * its advice by attribute, owner and kind of file, in that order. TextDirFor, ReadConfigTextDir
 * and TextDirHost take a text directory from the sysop's words or the configuration record to a
 * host path.
 */
#include "setup/board_setup_files.h"

#include <cctype>

#include "door/door_info.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"
#include "platform/files/whole_file.h"
#include "platform/host/user_accounts.h"

void Refused(SetupLines& lines, const std::string& path, const std::string& text,
             bool rootGives) {
  PathFacts facts = LookAt(path);
  UserAccount me = CurrentUser();
  if (HasReadOnlyAttribute(path)) {  // no owner can write it either
    Problem(lines, text + " (chmod u+w " + path + ")");
  } else if (!facts.found || facts.owner == me.uid) {
    // A missing path, or one this user already owns, gains nothing from a chown.
    Problem(lines, text);
  } else if (IsSymbolicLink(path)) {  // chown(1) would follow it: nothing to suggest blindly
    Problem(lines, text + " (it is a symbolic link to a file of " + UserName(facts.owner) +
                       "'s: remove the link, or give its target to " + me.name +
                       " by hand if the link is meant)");
  } else if (rootGives) {
    // No chown is named here, since main prints one --user command for all lines that root's run
    // mends.
    Problem(lines, text + " (it belongs to " + UserName(facts.owner) + ", not to " + me.name + ")",
            true);
  } else {
    Problem(lines, text + " (it belongs to " + UserName(facts.owner) + "; as root: chown " +
                       me.name + ": " + path + ")");
  }
}

void CantCreate(SetupLines& lines, const HostFailure& failure, const std::string& dir,
                const std::string& text) {
  // Only a denial can turn on who owns `dir`; for other failures the owner is beside the point.
  if (failure.denied) Refused(lines, dir, text);
  else Problem(lines, text);
}

bool FindAsDoor(const std::string& dosName, std::string& hostPath) {
  bool exists = false;
  // `hostPath` matters even when this gives false: MakeChatEnd creates its file under that name.
  return ResolveDosNameAsItStands(dosName, hostPath, exists) == 0 && exists;
}

std::string TextDirFor(const std::string& asGiven) {
  std::string dir = asGiven.empty() || asGiven[0] != '/' ? AbsolutePath(asGiven) : asGiven;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool ReadConfigTextDir(const std::string& path, std::string& dir) {
  char record[kConfigRecordSize];
  size_t got = 0;
  // A short file is refused here, so TextDirOfRecord never sees a partly filled record.
  if (!ReadFileStart(path, record, sizeof record, got) || got != sizeof record) return false;
  dir = TextDirOfRecord(record);
  return true;
}

std::string TextDirHost(const std::string& dir) {
  std::string screen;
  bool exists = false;
  if (ResolveDosName(dir + std::string(kScreenFiles[0]), screen, exists) != 0) return "";
  return screen.substr(0, screen.rfind('/') + 1);
}

std::vector<std::string> DoorInfoFiles(const std::string& home) {
  std::vector<std::string> paths;
  for (const std::string& name : DirectoryNames(home)) {
    // A name must be longer than the prefix, which also keeps name[i] in range below.
    bool match = name.size() > kDoorInfoPrefix.size();
    for (size_t i = 0; match && i < kDoorInfoPrefix.size(); ++i)
      match = std::tolower(static_cast<unsigned char>(name[i])) == kDoorInfoPrefix[i];
    if (match) paths.push_back(JoinPath(home, name));
  }
  return paths;
}
