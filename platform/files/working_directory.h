#pragma once
// The process's working directory, and paths taken from it.
#include <string>

// Makes `path` the working directory. False with the system's words in
// `why`.
bool EnterDirectory(const std::string& path, std::string& why);
// `path` made absolute, every symbolic link and `.` or `..` on the way
// resolved (realpath). False with the system's words in `why` when a part
// of it is missing or can't be read.
bool RealPath(const std::string& path, std::string& real, std::string& why);
