// dialroll-console: lists the nodes whose doors offer their local console,
// or attaches this terminal to one of them.
#include <cstdio>
#include <cstring>

#include "console/attach.h"
#include "console/node_link.h"
#include "console/node_list.h"
#include "console/node_user.h"
#include "platform/host/program_usage.h"

namespace {

constexpr const char* kUsage =
    "Usage: dialroll-console [[--user NAME] [--] NODE]\n"
    "Without NODE, lists the live nodes: suffix, process id, user, caller's\n"
    "name, minutes left, and what the door is doing (field, chat, program).\n"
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
    "The listing names each node's user and its real process id. Root\n"
    "attaches to a node of another user only when --user NAME (or\n"
    "DIALROLL_USER=NAME) names that user.\n"
    "Exit status: 0 listed, detached or the door ended; 1 otherwise;\n"
    "2 wrong arguments.\n"
    "  --user NAME  attach only to a node of user NAME\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the parsing below, which knows neither option and would answer a lone
  // --help with Usage().
  HandleHelpAndVersion(argc, argv, kConsoleProgram, kUsage);
  int at = 1;
  const char* user = nullptr;
  // `at` moves past the option, so the tests below see only what is left. The option is looked for
  // in first place alone: "--user bob 3" leaves at = 3 with argc = 4, while "3 --user bob" keeps
  // all three arguments, fits no form and ends in Usage().
  if (at < argc && std::strcmp(argv[at], "--user") == 0) {
    if (at + 1 >= argc) return Usage();
    user = argv[at + 1];
    at += 2;
  } else if (at < argc && std::strncmp(argv[at], "--user=", 7) == 0) {
    user = argv[at++] + 7;
  }
  // An argument starting with '-' is an option this tool lacks; a node
  // whose suffix starts so is named after "--".
  const char* node = nullptr;
  if (at + 1 == argc && argv[at][0] != '-') node = argv[at];
  // Exactly two arguments must be left here, so "-- -x" names the node "-x", while a lone "--"
  // leaves `node` null.
  if (at + 2 == argc && std::strcmp(argv[at], "--") == 0) node = argv[at + 1];
  // The listing takes no arguments: "--user bob" without a node goes on to Usage(), since
  // ListNodes has no way to narrow its rows to one user.
  if (at == argc && user == nullptr) return ListNodes();
  if (node == nullptr) return Usage();
  NodeUser wanted;
  HostFailure failure;
  if (!WantedNodeUser(user, wanted, failure)) {
    ToolDiagnostic(kConsoleProgram, failure.why);
    // With `user` null the name that failed came from DIALROLL_USER, which is no mistake in the
    // arguments and so gives 1.
    return user != nullptr ? 2 : 1;
  }
  return AttachToNode(node, wanted);
}
