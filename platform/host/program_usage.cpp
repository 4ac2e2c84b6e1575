/*
 * Answers the two standard options or a usage mistake and ends the process; HandleHelpAndVersion
 * returns when the command line is anything else.
 */
#include "platform/host/program_usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void HandleHelpAndVersion(int argc, char** argv, const char* program,
                          const char* usage) {
  if (argc != 2) return;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, DIALROLL_VERSION);
  } else {
    return;
  }
  // Flushing here lets a failed write, as to a full disk, show as exit code 1.
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

void UsageError(const char* program, const char* usage, const char* problem) {
  std::fprintf(stderr, "%s: %s\n%s", program, problem, usage);
  std::exit(2);
}
