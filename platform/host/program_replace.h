#pragma once
// This process's program, and another one run in its place.
#include <string>
#include <vector>

// The path of the program file this process runs. False with the system's
// words in `why` when it can't be told.
bool ThisProgramPath(std::string& path, std::string& why);
// Runs the program at `path` in this process's place, with `args` (its
// name first) and this process's environment; returns only when it can't,
// false with the system's words in `why`.
bool ReplaceProgram(const std::string& path, const std::vector<std::string>& args,
                    std::string& why);
