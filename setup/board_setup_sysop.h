#pragma once
// The part of the home's set-up that the sysop's keys need: the chat's two
// screens (F1) and the user editor (F6).
#include <string>
#include <vector>

#include "setup/board_setup_files.h"

// The default screens of the sysop's chat.
extern const char kDefaultChatStart[];
extern const char kDefaultChatEnd[];

// The directory that stands for drive C: in the home, where setup puts the
// chat's end screen: home/drive-c, absolute.
std::string HomeDriveC(const std::string& home);
// Where the chat's end screen goes below the directory `drive` that stands
// for drive C: (a DOS name), and the directories on its way there.
std::string ChatEndBelow(const std::string& drive);
std::vector<std::string> ChatEndDirsBelow(const std::string& drive);

// Writes a default chatstar.asc in the home when missing, and a default
// chat end screen under the home's drive C: (home/drive-c) when the door
// would find none, with the DIALROLL_DRIVE_C setting that maps it.
void EnsureChatScreens(SetupLines& lines, const std::string& home);
// Warns when F6 would end the call: no usered.exe in the home, or one this
// user can't run.
void CheckUserEditor(SetupLines& lines, const std::string& home);
