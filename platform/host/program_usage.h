#pragma once
// The command-line convention of the door and each sysop's tool: --help
// and --version, given as the only argument, print to standard output and
// end the program with 0; a wrong command line gets the usage on standard
// error and exit code 2. Every diagnostic of a tool is one line on standard
// error that begins with the program's name.
#include <string_view>

// Any other command line is left to the program. `usage` is the program's
// whole help text, ending with a newline.
void HandleHelpAndVersion(int argc, char** argv, const char* program,
                          const char* usage);

// A wrong command line: "PROGRAM: PROBLEM" and the usage on standard error,
// then exit code 2.
[[noreturn]] void UsageError(const char* program, const char* usage,
                             const char* problem);

// Writes "PROGRAM: WORDS" and a newline on standard error.
void ToolDiagnostic(const char* program, std::string_view words);
