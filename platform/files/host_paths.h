#pragma once
// Host paths as they are written and as they stand on this machine, and
// the process's working directory they are taken from.
#include <string>
#include <string_view>

// `dir` and `name` with one `/` between them (none after an empty `dir`).
std::string JoinPath(const std::string& dir, std::string_view name);
// The absolute form of a path given on the command line, without a `/` at
// its end (empty when the current directory can't be told).
std::string AbsolutePath(const std::string& path);
// `path` made absolute, every symbolic link and `.` or `..` on the way
// resolved (realpath). False with the system's words in `why` when a part
// of it is missing or can't be read.
bool RealPath(const std::string& path, std::string& real, std::string& why);
// Makes `path` the working directory. False with the system's words in
// `why`.
bool EnterDirectory(const std::string& path, std::string& why);
// True when `path` is a directory, a symbolic link followed.
bool IsDirectory(const std::string& path);
// True when `path` is a symbolic link whose target is not there yet.
bool IsLinkToNothing(const std::string& path);
