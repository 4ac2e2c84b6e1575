// dialroll-console: lists the nodes whose doors offer their local console,
// or attaches this terminal to one of them.
#include <cstdio>
#include <cstring>

#include "console/attach.h"
#include "console/node_list.h"
#include "platform/host/program_usage.h"

namespace {

constexpr const char* kUsage =
    "Usage: dialroll-console [[--] NODE]\n"
    "Without NODE, lists the live nodes: suffix, process id, caller's name,\n"
    "minutes left, and what the door is doing (field, chat, program).\n"
    "With NODE (the door's suffix), attaches this terminal to that node's\n"
    "local console: its screen is drawn here and the keys typed here are\n"
    "the sysop's keys (F1 chat, F5 shell, F6 user editor, F10 status lines,\n"
    "Up/Down the caller's time). Ctrl-] detaches; the door runs on.\n"
    "When standard input is no terminal, its bytes are the keys and the\n"
    "console detaches at its end; the drawing goes to standard output.\n"
    "The sockets are in DIALROLL_RUN_DIR; without it the console looks in\n"
    "$XDG_RUNTIME_DIR/dialroll and in /tmp/dialroll-<uid>, where a door\n"
    "started without XDG_RUNTIME_DIR offers its socket; root's console\n"
    "looks in every user's /run/user/<uid>/dialroll and /tmp/dialroll-<uid>.\n"
    "Only a node that runs as the owner of its private directory is used.\n"
    "Exit status: 0 listed, detached or the door ended; 1 otherwise;\n"
    "2 wrong arguments.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, "dialroll-console", kUsage);
  if (argc == 1) return ListNodes();
  // An argument starting with '-' is an option this tool lacks; a node
  // whose suffix starts so is named after "--".
  if (argc == 2 && argv[1][0] != '-') return AttachToNode(argv[1]);
  if (argc == 3 && std::strcmp(argv[1], "--") == 0) return AttachToNode(argv[2]);
  std::fputs(kUsage, stderr);
  return 2;
}
