#pragma once
// Root's part of setting up a home for the user the BBS runs the door as:
// a missing home or text directory is made, and the home, the text
// directory and every file the door writes are given to that user
// (fchownat(AT_EMPTY_PATH) on the file's own O_PATH descriptor).
#include <vector>

#include "setup/board_setup.h"
#include "platform/host/user_accounts.h"

// Gives only what the sysop named: the text directory when it is
// request.textDir (not another one an existing express.cf0 names), and the
// door's files found in the home (the door information files with them),
// the text directory and the home's drive C: (the chat end screen). Each
// change is one line.
std::vector<SetupLine> GiveBoardHome(const SetupRequest& request, const UserAccount& user);
