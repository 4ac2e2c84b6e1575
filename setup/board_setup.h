#pragma once
// Makes a board's home ready for the door, or tells what is wrong with it:
// the configuration file with the text directory, the two lists, the chat's
// two screens, and a look at all the door will need to write, run and keep
// safe from other users.
#include <string>
#include <vector>

#include "setup/setup_lines.h"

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
