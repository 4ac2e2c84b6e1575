#pragma once
// Makes a board's home ready for the door, or tells what is wrong with it:
// the configuration file with the text directory, the two lists, the chat's
// two screens, and a look at all the door will need to write, run and keep
// safe from other users.
#include <string>
#include <vector>

struct SetupLine {
  enum class Kind {
    Note,     // what setup did or found
    Setting,  // NAME=VALUE the door's environment needs
    Warning,  // what would end a call or leave a gap, without stopping it
    Problem,  // something the door would trip over: the home is not ready
  };
  Kind kind = Kind::Note;
  std::string text;  // one line for the sysop, without a line end
  // The file belongs to another user: setup run by root with --user for
  // this user would give it to this user.
  bool rootMends = false;
};

struct SetupRequest {
  std::string home;
  std::string textDir;  // as the sysop gave it
  // Make a missing home or text directory (its parent must exist).
  bool makeDirectories = false;
};

// Writes home/express.cf0 naming the text directory when there is none (an
// existing one is never changed), creates the lists dlroll.!sc and
// dlroll.!ns, a default chatstar.asc and a default chat end screen under
// home/drive-c when missing, and checks, for the user that runs it, every
// file and directory the door will use. Files are found as the door finds
// them, without regard to case. Every problem is named in one run.
std::vector<SetupLine> SetUpBoardHome(const SetupRequest& request);

bool HomeIsReady(const std::vector<SetupLine>& lines);

// The absolute form of a path given on the command line, without a `/` at
// its end.
std::string AbsolutePath(const std::string& path);
// The text directory as the sysop means it: absolute, ending with a slash,
// since the door puts the screen's name right behind it.
std::string TextDirFor(const std::string& asGiven);

// The default screens of the sysop's chat.
extern const char kDefaultChatStart[];
extern const char kDefaultChatEnd[];
