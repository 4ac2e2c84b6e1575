#pragma once
// Host paths as they are written, and the process's working directory
// they are taken from. What stands at a path is file_owner.h's.
#include <string>
#include <string_view>

// `dir` and `name` with one `/` between them (none after an empty `dir`).
std::string JoinPath(const std::string& dir, std::string_view name);
// The absolute form of a path given on the command line, without a `/` at
// its end (empty when the current directory can't be told: getcwd).
std::string AbsolutePath(const std::string& path);
