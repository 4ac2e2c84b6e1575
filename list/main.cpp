// dialroll-list: the sysop's look after the shared list: shows it, takes
// entries out of both lists, rebuilds both logoff screens, checks that the
// two lists are in step; finds doubles, tries the boards' addresses,
// prunes those that stopped answering and publishes the list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adder/list_store.h"
#include "door/door_info.h"
#include "door/home_files.h"
#include "list/list_change.h"
#include "list/list_dupes.h"
#include "list/list_export.h"
#include "list/list_prune.h"
#include "list/list_report.h"
#include "list/list_verify.h"
#include "list/list_view.h"
#include "platform/host/this_process.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"

namespace {

// The command words described here must agree with kCommands and with the dispatch at the end of
// main.
const char kUsage[] =
    "Usage: dialroll-list [--home DIR] [--raw] [show|remove N...|rebuild|check|dupes]\n"
    "       dialroll-list [--home DIR] verify [--timeout S] [--jobs N] [--allow-private]\n"
    "       dialroll-list [--home DIR] prune --unanswered DAYS [--yes]\n"
    "       dialroll-list [--home DIR] export syncterm|json|csv|html [--output FILE]\n"
    "Looks after dialroll's shared list of boards in the BBS home (DIR, or\n"
    "PCEXPRESS):\n"
    "  show        every entry, numbered from 1 (the default); with --raw the\n"
    "              plain rows as stored (CP437, CR LF), without numbers\n"
    "  remove N... takes the entries numbered N out of both lists and rebuilds\n"
    "              both logoff screens, under the lock the nodes share\n"
    "  rebuild     rebuilds both logoff screens from the lists as they stand\n"
    "  check       tells whether the plain and the ANSI list are in step\n"
    "  dupes       the groups of entries that look like one board (exit 1: some)\n"
    "  verify      tries every address of the list (S seconds each, default 5;\n"
    "              N at once, default 16) and keeps the outcome in dlroll.seen;\n"
    "              private and loopback addresses only with --allow-private\n"
    "  prune       lists the entries whose board has not answered for DAYS\n"
    "              days; --yes takes them out as remove does\n"
    "  export      the list as a SyncTERM directory, JSON, CSV or a web page,\n"
    "              on standard output or written whole to FILE\n"
    "Exit status: 0 done (check: in step; dupes: none), 1 refused or failed\n"
    "(nothing changed; check: out of step; dupes: some), 2 wrong arguments.\n"
    "See dialroll-list(1), dialroll(1).\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// Gives back a non-zero code, so a parser can report and leave in one statement while 0 stays free
// to mean that parsing went well.
int WrongArguments(const char* why) {
  ToolDiagnostic(kListProgram, why);
  std::fputs(kUsage, stderr);
  return kListWrongArguments;
}

// The command line split but not yet interpreted: what stands before the command word is decoded,
// what follows it stays as text in `args` for that command's own parser. A bare call keeps the
// name "show".
struct Command {
  std::string home;
  // Kept apart from `home` so that an empty --home still replaces PCEXPRESS and is refused in
  // main, instead of falling back to the environment.
  bool homeGiven = false;
  bool raw = false;
  std::string name = "show";
  std::vector<std::string> args;
};

// Gives 0 and the command, or the usage error's exit code.
int ParseArguments(int argc, char** argv, Command& c) {
  int i = 1;
  // Only options ahead of the command word are read here. `--raw show` sets `raw`, but in `show
  // --raw` the option lands in `args` and is refused, since show takes no arguments.
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      c.raw = true;
    } else if (std::strcmp(argv[i], "--home") == 0) {
      // Tested before stepping on: past the last argument argv holds a null pointer, which must
      // not be assigned to a string.
      if (i + 1 == argc) return WrongArguments("--home needs a directory");
      c.home = argv[++i];
      c.homeGiven = true;
    } else {
      return WrongArguments((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  if (i < argc) c.name = argv[i++];
  for (; i < argc; ++i) c.args.push_back(argv[i]);
  static const char* kCommands[] = {"show", "remove", "rebuild", "check",
                                    "dupes", "verify", "prune", "export"};
  // A name added to kCommands needs its own branch in main, because whatever matches no branch
  // there is handled as remove.
  if (std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const char* k) { return c.name == k; }) == std::end(kCommands))
    return WrongArguments(("unknown command " + c.name).c_str());
  if (c.raw && c.name != "show") return WrongArguments("--raw goes with show only");
  // main reads the first entry number without testing for an empty list; this check guarantees
  // there is one.
  if (c.name == "remove" && c.args.empty()) return WrongArguments("remove needs a number");
  // These four have their arguments checked by a parser of their own; for the others a stray word
  // is an error rather than being ignored.
  bool takesArguments = c.name == "remove" || c.name == "verify" || c.name == "prune" ||
                        c.name == "export";
  if (!takesArguments && !c.args.empty())
    return WrongArguments((c.name + " takes no arguments").c_str());
  return 0;
}

// A whole decimal number from `low` to `high`.
bool ReadCount(const std::string& text, long low, long high, int& value) {
  // Nine digits at most keep the value below 1000000000, so it fits a 32-bit long and the later
  // cast to int. Signs and spaces are refused, leading zeros are not: "007" gives 7. On failure
  // `value` is left as it was.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// The options of verify, prune and export; 0 or the usage error's exit code.
int ParseVerify(const std::vector<std::string>& args, VerifyOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--allow-private") {
      o.allowPrivate = true;
    } else if (a == "--timeout") {
      // The short circuit keeps args[++i] from being read when no value follows. The step also
      // consumes the value, so the 30 of `--timeout 30` is not taken for an argument itself. When
      // an option is repeated, the last one counts.
      if (!hasValue || !ReadCount(args[++i], 1, 3600, o.timeoutSeconds))
        return WrongArguments("--timeout takes seconds, 1 to 3600");
    } else if (a == "--jobs") {
      if (!hasValue || !ReadCount(args[++i], 1, 1024, o.jobs))
        return WrongArguments("--jobs takes a number, 1 to 1024");
    } else {
      return WrongArguments(("verify: unknown argument " + a).c_str());
    }
  }
  return 0;
}

int ParsePrune(const std::vector<std::string>& args, int& days, bool& yes) {
  // Marks the option as not given; ReadCount accepts nothing below 1 here, so no real value can be
  // mistaken for it.
  days = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      yes = true;
    } else if (args[i] == "--unanswered") {
      if (i + 1 == args.size() || !ReadCount(args[++i], 1, 100000, days))
        return WrongArguments("--unanswered takes days, 1 or more");
    } else {
      return WrongArguments(("prune: unknown argument " + args[i]).c_str());
    }
  }
  if (days < 0) return WrongArguments("prune needs --unanswered DAYS");
  return 0;
}

int ParseExport(const std::vector<std::string>& args, ExportFormat& format, std::string& output) {
  bool formatGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--output") {
      // With an empty name refused, an `output` still empty after parsing means that --output was
      // not given.
      if (i + 1 == args.size() || args[i + 1].empty())
        return WrongArguments("--output needs a file");
      output = args[++i];
    } else if (!formatGiven && (a == "syncterm" || a == "json" || a == "csv" || a == "html")) {
      format = a == "syncterm" ? ExportFormat::SyncTerm
               : a == "json"   ? ExportFormat::Json
               : a == "csv"    ? ExportFormat::Csv
                               : ExportFormat::Html;
      formatGiven = true;
    } else {
      return WrongArguments(("export: unknown argument " + a).c_str());
    }
  }
  if (!formatGiven) return WrongArguments("export needs a format: syncterm, json, csv or html");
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
    // Counts the digits without leading zeros: "007" has 1, and "000" has 0 because min turns "not
    // found" into the full length. Up to 18 digits stay below kPastAnyEnd and can't overflow
    // strtoull; anything longer becomes kPastAnyEnd.
    size_t digits = arg.size() - std::min(arg.find_first_not_of('0'), arg.size());
    numbers.push_back(digits > 18 ? kPastAnyEnd : std::strtoull(arg.c_str(), nullptr, 10));
  }
  // unique drops only neighbours that are equal, so the sort must come first: 3 1 3 becomes 1 3.
  // It also brings a 0 to the front, where main looks for it.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before ParseArguments, which would refuse --help and --version as unknown options.
  HandleHelpAndVersion(argc, argv, kListProgram, kUsage);
  // A file size limit is a failure to report, with nothing changed.
  IgnoreFileSizeLimit();
  Command c;
  if (int code = ParseArguments(argc, argv, c)) return code;
  RowNumbers numbers;
  // Each command's arguments are checked before the home is looked at, so a usage error is
  // reported whatever state the home is in.
  if (c.name == "remove" && !ParseNumbers(c.args, numbers))
    return WrongArguments("remove takes entry numbers (1, 2, ...)");
  VerifyOptions verify;
  if (c.name == "verify")
    if (int code = ParseVerify(c.args, verify)) return code;
  int days = 0;
  bool yes = false;
  if (c.name == "prune")
    if (int code = ParsePrune(c.args, days, yes)) return code;
  ExportFormat format = ExportFormat::Json;
  std::string output;
  if (c.name == "export")
    if (int code = ParseExport(c.args, format, output)) return code;
  // An explicit --home wins over the inherited variable, and the checks below then have one place
  // to look.
  if (c.homeGiven) SetEnvironmentValue("PCEXPRESS", c.home);
  const char* home = std::getenv("PCEXPRESS");
  if (home == nullptr || *home == '\0')
    return Refuse("PCEXPRESS", "not set: give the BBS home with --home DIR");
  CountedString homeDir = HomeDir();
  // Root on another user's home does the work as that user.
  HostFailure failure;
  // Stands ahead of the dispatch so that it covers the commands that only read as well as those
  // that write.
  if (!BecomeOwnerOf(HostPathAsWritten(View(homeDir)), failure)) return Refuse(home, failure.why);

  if (c.name == "show") return ShowList(homeDir, c.raw);
  if (c.name == "check") return CheckLists(homeDir);
  if (c.name == "rebuild") return RebuildScreens(homeDir);
  if (c.name == "dupes") return ShowDupes(homeDir);
  if (c.name == "verify") return VerifyBoards(homeDir, verify);
  if (c.name == "prune") return PruneUnanswered(homeDir, days, yes);
  if (c.name == "export") return ExportList(homeDir, format, output);
  // The numbers are sorted, so looking at the first finds a 0 given anywhere. One 0 refuses the
  // whole request: `remove 5 0` leaves entry 5 in place too.
  if (numbers.front() == 0)
    return Refuse(HostPathOf(View(Joined(homeDir, kPlainListName))),
                  "there is no entry 0 (entries are numbered from 1); nothing changed");
  return RemoveEntries(homeDir, numbers);
}
