#pragma once
// What the parts of the home's set-up share: the names of the door's
// files, and how setup finds, makes and judges them.
#include <string>
#include <string_view>
#include <vector>

#include "door/bbs_config.h"
#include "door/home_files.h"
#include "door/sysop_chat.h"
#include "platform/files/host_failure.h"
#include "setup/setup_lines.h"

// A problem with a file or directory this user can't use as the door
// will. When another user owns it, says whose it is: root's set-up with
// --user mends that when `rootGives` (the file is one it gives), otherwise
// the line names the chown that would. One without any write permission
// bit names the chmod instead; a symbolic link is named as one.
void Refused(SetupLines& lines, const std::string& path, const std::string& text,
             bool rootGives = true);
// A file that could not be created in `dir` for `failure`; `text` says so.
void CantCreate(SetupLines& lines, const HostFailure& failure, const std::string& dir,
                const std::string& text);

// The file as the door finds it: under a name that differs only in case
// when the name as written does not exist. Gives whether it exists.
bool FindAsDoor(const std::string& dosName, std::string& hostPath);

// The text directory as the sysop means it: absolute, ending with a slash,
// since the door puts the screen's name right behind it.
std::string TextDirFor(const std::string& asGiven);

// The door's files in the home, and the screens in the text directory.
inline constexpr std::string_view kHomeFiles[] = {kConfigFileName, kPlainListName,
                                                  kAnsiListName,   kChatStartScreen,
                                                  kLockFileName,   kJournalFileName};
inline constexpr std::string_view kScreenFiles[] = {kPlainScreenName, kAnsiScreenName};

// The door information files pcedoor.da<node> in the home (the BBS's or
// dialroll-door32's to write; the door opens them for reading and writing).
std::vector<std::string> DoorInfoFiles(const std::string& home);

// Reads the text directory from an existing express.cf0, as the door does
// (its length byte taken up to the field's capacity). False when the file
// can't be read or holds less than one record.
bool ReadConfigTextDir(const std::string& path, std::string& dir);
// The host directory that a text directory of express.cf0 names, ending
// with `/`; empty when it is missing.
std::string TextDirHost(const std::string& dir);
