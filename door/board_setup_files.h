#pragma once
// What the parts of the home's set-up share: the lines they say, the names
// of the door's files, and how setup finds, makes and judges them.
#include <string>
#include <string_view>
#include <vector>

#include "door/board_setup.h"
#include "door/sysop_chat.h"

using SetupLines = std::vector<SetupLine>;

inline void Say(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::Kind::Note, std::move(text)});
}
inline void Warn(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::Kind::Warning, std::move(text)});
}
inline void Problem(SetupLines& lines, std::string text, bool rootMends = false) {
  lines.push_back({SetupLine::Kind::Problem, std::move(text), rootMends});
}

// A problem with a file or directory this user can't use as the door
// will. When another user owns it, says whose it is: root's set-up with
// --user mends that when `rootGives` (the file is one it gives), otherwise
// the line names the chown that would. One without any write permission
// bit names the chmod instead; a symbolic link is named as one.
void Refused(SetupLines& lines, const std::string& path, const std::string& text,
             bool rootGives = true);
// A file that could not be created in `dir` for the errno `err`.
void CantCreate(SetupLines& lines, int err, const std::string& dir, const std::string& text);
// Creates `path` with exactly `bytes`, never over an existing file; a file
// that could not be written whole is removed again. Gives the errno, or 0.
int CreateWhole(const std::string& path, std::string_view bytes);

// `dir` and `name` with one `/` between them.
std::string JoinedPath(const std::string& dir, std::string_view name);
// The file as the door finds it: under a name that differs only in case
// when the name as written does not exist. Gives whether it exists.
bool FindAsDoor(const std::string& dosName, std::string& hostPath);

// The door's files in the home, and the screens in the text directory.
inline constexpr std::string_view kLockFile = "dlroll.lck";     // the nodes' lock
inline constexpr std::string_view kJournalFile = "dlroll.jnl";  // an append under way
inline constexpr std::string_view kHomeFiles[] = {"express.cf0", "dlroll.!sc", "dlroll.!ns",
                                                  kChatStartScreen, kLockFile, kJournalFile};
inline constexpr std::string_view kScreenFiles[] = {"logoff.asc", "logoff.ans"};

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
