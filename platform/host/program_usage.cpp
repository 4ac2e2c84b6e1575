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

void ToolDiagnostic(const char* program, std::string_view words) {
  std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(words.size()), words.data());
}

void UsageError(const char* program, const char* usage, const char* problem) {
  ToolDiagnostic(program, problem);
  std::fputs(usage, stderr);
  std::exit(2);
}
