#pragma once
// Host paths as they are written and as they stand on this machine.
#include <string>
#include <string_view>

// `dir` and `name` with one `/` between them (none after an empty `dir`).
std::string JoinPath(const std::string& dir, std::string_view name);
// The absolute form of a path given on the command line, without a `/` at
// its end (empty when the current directory can't be told).
std::string AbsolutePath(const std::string& path);
// True when `path` is a directory, a symbolic link followed.
bool IsDirectory(const std::string& path);
// True when `path` is a symbolic link whose target is not there yet.
bool IsLinkToNothing(const std::string& path);
