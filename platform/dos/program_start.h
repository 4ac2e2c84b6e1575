#pragma once
// The rules of a sysop program's start that are not about the machine: how
// much of the path and command tail DOS takes, the tail split into
// arguments, and the DOS error code of a start the system refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// DOS takes at most 79 characters of a program's path and 126 of its tail.
constexpr size_t kDosPathMax = 79;
constexpr size_t kDosTailMax = 126;

// Appends the words of `tail` to `words`: split at blanks and tabs, runs of
// them counting as one; an empty or blank tail adds none.
void SplitCommandTail(std::string_view tail, std::vector<std::string>& words);

// The DOS error code for a start that failed with `err` (an errno value):
// 0 for none, 2 no such program, 8 out of memory (or of processes,
// descriptors, pseudo-terminals), 11 not a program, 5 for anything else
// that refuses it.
uint16_t DosErrorOfProgramStart(int err);
