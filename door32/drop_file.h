#pragma once
// Reading a DOOR32.SYS drop file: a regular file only, never more than
// kDropFileLimit bytes, and never waiting (a named pipe in its place holds
// nothing up).
#include <string>

#include "platform/files/host_failure.h"

constexpr size_t kDropFileLimit = 64 * 1024;

// Gives false with the reason (the system's words, "is not a regular file"
// or "is longer than 64 KiB") when the file can't be taken.
bool ReadDropFile(const char* path, std::string& text, HostFailure& failure);
