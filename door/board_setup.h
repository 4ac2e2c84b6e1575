#pragma once
// Makes a board's home ready for the door, or tells what is wrong with it:
// the configuration file with the text directory, the two lists and the
// chat's start screen, and a look at what the door will need to write.
#include <string>
#include <vector>

struct SetupLine {
  bool problem = false;  // something the door would trip over
  std::string text;      // one line for the sysop, without a line end
};

// Writes home/express.cf0 naming `textDir` when there is none (an existing
// one is never changed), creates the lists dlroll.!sc and dlroll.!ns and a
// default chatstar.asc when missing, and checks the text directory that
// express.cf0 names, the lists and the console's run directory. Files are
// found as the door finds them, without regard to case.
std::vector<SetupLine> SetUpBoardHome(const std::string& home,
                                      const std::string& textDir);

bool HomeIsReady(const std::vector<SetupLine>& lines);

// The default start screen of the sysop's chat.
extern const char kDefaultChatStart[];
