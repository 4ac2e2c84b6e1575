// dialroll: a door that lets the caller add a board to the shared list and
// rebuilds the BBS's two logoff screens from it.
#include <string>

#include "adder/main_flow.h"
#include "door/time_accounting.h"
#include "platform/platform.h"
#include "platform/host/program_usage.h"

namespace {

const char kUsage[] =
    "Usage: dialroll [SUFFIX]\n"
    "The BBS door that lets a caller add a board to the shared list and\n"
    "rebuilds the logoff screens logoff.asc and logoff.ans. The BBS starts it\n"
    "while the caller is on line, with PCEXPRESS naming its home directory;\n"
    "the door reads the caller from $PCEXPRESS/pcedoor.da<SUFFIX>.\n"
    "Environment: PCEXPRESS, DIALROLL_COM<n> (the caller's line: a device,\n"
    "fd:N, tcp:HOST:PORT, unix:PATH, with telnet: or utf8: in front),\n"
    "DIALROLL_DRIVE_<X>, COMSPEC (F5's shell; else SHELL, else /bin/sh),\n"
    "DIALROLL_RUN_DIR, DIALROLL_CONSOLE, DIALROLL_DUPLICATES (refuse: no board\n"
    "listed twice). Diagnostics go to standard error.\n"
    "Exit status: 0 entry added, 1 aborted, no BBS environment, carrier\n"
    "lost or a sysop program not started, else the DOS error number of a\n"
    "failed file operation; 2 also for a wrong command line.\n"
    "See dialroll(1), dialroll-setup(1), dialroll-door32(1),\n"
    "dialroll-console(1), dialroll-list(1).\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, "dialroll", kUsage);
  // The door has no options: a node's suffix never starts with a dash.
  if (argc > 1 && argv[1][0] == '-') {
    std::string problem = std::string("unknown option ") + argv[1];
    UsageError("dialroll", kUsage, problem.c_str());
  }
  PlatformStart();
  MarkStartTime();
  RunAdder(argc, argv);
}
