// dialroll-setup: makes a board's home ready for the door, or tells what is
// wrong with it.
#include <csignal>
#include <cstdio>
#include <vector>

#include "door/board_setup.h"
#include "platform/program_usage.h"

namespace {

const char kUsage[] =
    "Usage: dialroll-setup HOME TEXTDIR\n"
    "Makes the BBS home HOME ready for dialroll: writes HOME/express.cf0\n"
    "naming the text directory TEXTDIR (where the logoff screens go) when\n"
    "there is none, creates the lists dlroll.!sc and dlroll.!ns and a default\n"
    "chatstar.asc when missing, and checks that the text directory and the\n"
    "lists are writable and that the console's run directory is safe.\n"
    "An existing express.cf0 is never changed. Run it as the user the BBS\n"
    "runs the door as.\n"
    "Exit status: 0 the home is ready, 1 it is not (each problem is named on\n"
    "standard error), 2 wrong arguments.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, "dialroll-setup", kUsage);
  // A file size limit is an error to report (and the file cut short to
  // remove), not a death.
  signal(SIGXFSZ, SIG_IGN);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<SetupLine> lines = SetUpBoardHome(argv[1], argv[2]);
  for (const SetupLine& line : lines) {
    if (line.problem) {
      std::fprintf(stderr, "dialroll-setup: %s\n", line.text.c_str());
    } else {
      std::printf("%s\n", line.text.c_str());
    }
    std::fflush(stdout);
  }
  bool ready = HomeIsReady(lines);
  if (ready) {
    std::printf("%s is ready for the door (PCEXPRESS=%s)\n", argv[1], argv[1]);
  } else {
    std::printf("%s is not ready for the door\n", argv[1]);
  }
  return ready ? 0 : 1;
}
