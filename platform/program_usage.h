#pragma once
// --help and --version for the door and each sysop's tool: given as the
// only argument, they print to standard output and end the program with 0.
// Any other command line is left to the program.

// `usage` is the program's whole help text, ending with a newline.
void HandleHelpAndVersion(int argc, char** argv, const char* program,
                          const char* usage);
