#pragma once
// This process's program, and another one run in its place.
#include <string>
#include <vector>

#include "platform/files/host_failure.h"

// The path of the program file this process runs. False with the system's
// words in `failure` when it can't be told.
bool ThisProgramPath(std::string& path, HostFailure& failure);
// Runs the program at `path` in this process's place, with `args` (its
// name first) and this process's environment; returns only when it can't,
// false with the system's words in `failure`.
bool ReplaceProgram(const std::string& path, const std::vector<std::string>& args,
                    HostFailure& failure);
