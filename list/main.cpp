// dialroll-list: the sysop's look after the shared list: shows it, takes
// entries out of both lists, rebuilds both logoff screens, checks that the
// two lists are in step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adder/board_files.h"
#include "door/door_info.h"
#include "list/list_change.h"
#include "list/list_report.h"
#include "list/list_view.h"
#include "platform/host/environment.h"
#include "platform/host/program_usage.h"
#include "platform/host/tool_signals.h"
#include "platform/host/user_accounts.h"

namespace {

const char kUsage[] =
    "Usage: dialroll-list [--home DIR] [--raw] [show|remove N...|rebuild|check]\n"
    "Looks after dialroll's shared list of boards in the BBS home (DIR, or\n"
    "PCEXPRESS):\n"
    "  show        every entry, numbered from 1 (the default); with --raw the\n"
    "              plain rows as stored (CP437, CR LF), without numbers\n"
    "  remove N... takes the entries numbered N out of both lists and rebuilds\n"
    "              both logoff screens, under the lock the nodes share\n"
    "  rebuild     rebuilds both logoff screens from the lists as they stand\n"
    "  check       tells whether the plain and the ANSI list are in step\n"
    "Exit status: 0 done (check: in step), 1 refused or failed (nothing\n"
    "changed; check: out of step), 2 wrong arguments.\n"
    "See dialroll-list(1), dialroll(1).\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

int WrongArguments(const char* why) {
  std::fprintf(stderr, "dialroll-list: %s\n%s", why, kUsage);
  return kListWrongArguments;
}

struct Command {
  std::string home;
  bool homeGiven = false;
  bool raw = false;
  std::string name = "show";
  std::vector<std::string> args;
};

// Gives 0 and the command, or the usage error's exit code.
int ParseArguments(int argc, char** argv, Command& c) {
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      c.raw = true;
    } else if (std::strcmp(argv[i], "--home") == 0) {
      if (i + 1 == argc) return WrongArguments("--home needs a directory");
      c.home = argv[++i];
      c.homeGiven = true;
    } else {
      return WrongArguments((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  if (i < argc) c.name = argv[i++];
  for (; i < argc; ++i) c.args.push_back(argv[i]);
  if (c.name != "show" && c.name != "remove" && c.name != "rebuild" && c.name != "check")
    return WrongArguments(("unknown command " + c.name).c_str());
  if (c.raw && c.name != "show") return WrongArguments("--raw goes with show only");
  if (c.name == "remove" && c.args.empty()) return WrongArguments("remove needs a number");
  if (c.name != "remove" && !c.args.empty())
    return WrongArguments((c.name + " takes no arguments").c_str());
  return 0;
}

// No list has this many rows: a longer number is past any list's end.
constexpr uint64_t kPastAnyEnd = 1000000000000000000ull;

// The entry numbers of a remove, ascending, each once; false for an
// argument that is no number.
bool ParseNumbers(const std::vector<std::string>& args, RowNumbers& numbers) {
  for (const std::string& arg : args) {
    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos)
      return false;
    size_t digits = arg.size() - std::min(arg.find_first_not_of('0'), arg.size());
    numbers.push_back(digits > 18 ? kPastAnyEnd : std::strtoull(arg.c_str(), nullptr, 10));
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, "dialroll-list", kUsage);
  // A file size limit is a failure to report, with nothing changed.
  IgnoreFileSizeLimit();
  Command c;
  if (int code = ParseArguments(argc, argv, c)) return code;
  RowNumbers numbers;
  if (c.name == "remove" && !ParseNumbers(c.args, numbers))
    return WrongArguments("remove takes entry numbers (1, 2, ...)");
  if (c.homeGiven) SetEnvironmentValue("PCEXPRESS", c.home);
  const char* home = std::getenv("PCEXPRESS");
  if (home == nullptr || *home == '\0')
    return Refuse("PCEXPRESS", "not set: give the BBS home with --home DIR");
  CountedString homeDir = HomeDir();
  // Root on another user's home does the work as that user.
  std::string why;
  if (!BecomeOwnerOf(HostPathAsWritten(View(homeDir)), why)) return Refuse(home, why);

  if (c.name == "show") return ShowList(homeDir, c.raw);
  if (c.name == "check") return CheckLists(homeDir);
  if (c.name == "rebuild") return RebuildScreens(homeDir);
  if (numbers.front() == 0)
    return Refuse(HostPathOf(View(Joined(homeDir, kPlainListName))),
                  "there is no entry 0 (entries are numbered from 1); nothing changed");
  return RemoveEntries(homeDir, numbers);
}
