// dialroll-door32 [--home DIR] [--explain] [--nodes A-B] DROPFILE [LINE]:
// writes the door information file from a DOOR32.SYS drop file and runs
// the dialroll beside this program in its place, with DIALROLL_COM1 naming
// the caller's line.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/home_files.h"
#include "door32/door32_drop.h"
#include "door32/drop_file.h"
#include "door32/explain.h"
#include "door32/line_facts.h"
#include "door32/node_lock.h"
#include "platform/charset/counted_string.h"
#include "platform/dos/dos_errors.h"
#include "platform/files/dos_files.h"
#include "platform/files/host_paths.h"
#include "platform/host/this_process.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"
#include "platform/files/plain_open.h"
#include "platform/wire/line_name.h"

namespace {

constexpr char kProgram[] = "dialroll-door32";

// The text is also what HandleHelpAndVersion and UsageError are given, so a change to the options
// in ParseOptions has to be made here too.
constexpr const char* kUsage =
    "Usage: dialroll-door32 [--home DIR] [--explain] [--nodes A-B] DROPFILE [LINE]\n"
    "Starts the dialroll door for the caller that a DOOR32.SYS drop file\n"
    "describes: writes the door information file pcedoor.da<NODE> in the\n"
    "BBS home and runs the dialroll beside this program as 'dialroll NODE'.\n"
    "  --home DIR    the BBS home (else PCEXPRESS)\n"
    "  --explain     print the record and the caller's line with the rule\n"
    "                that chose it; write and run nothing\n"
    "  --nodes A-B   the node is the lowest of A-B that no running door of\n"
    "                this home holds (a door that is its own telnet port)\n"
    "The caller's line (DIALROLL_COM1) is LINE when given (any line form the\n"
    "door knows, e.g. tcp:127.0.0.1:6000), else DIALROLL_COM1 when set, else\n"
    "chosen from the drop file and the host: see dialroll-door32(1).\n";

[[noreturn]] void Fail(const std::string& message) {
  ToolDiagnostic(kProgram, message);
  std::exit(1);
}

[[noreturn]] void WrongCommandLine(const std::string& problem) {
  UsageError(kProgram, kUsage, problem.c_str());
}

// The pointers lead into argv and own nothing. A null home, dropPath or line means not given,
// which differs from an empty argument.
struct Options {
  const char* home = nullptr;
  bool explain = false;
  bool nodes = false;
  NodeRange range;
  const char* dropPath = nullptr;
  const char* line = nullptr;
};

// The "+" ends option parsing at the first plain argument, so options must come before DROPFILE:
// in "door32.sys --explain" the second word is taken as LINE.
Options ParseOptions(int argc, char** argv) {
  // getopt_long's codes for the long options.
  constexpr int kHome = 1, kExplain = 2, kNodes = 3;
  static const option kLong[] = {{"home", required_argument, nullptr, kHome},
                                 {"explain", no_argument, nullptr, kExplain},
                                 {"nodes", required_argument, nullptr, kNodes},
                                 {nullptr, 0, nullptr, 0}};
  Options o;
  // Silences getopt_long's own messages; WrongCommandLine reports the problem with the usage text
  // instead.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+", kLong, nullptr)) != -1;) {
    if (c == kHome) {
      o.home = optarg;
    } else if (c == kExplain) {
      o.explain = true;
    } else if (c == kNodes) {
      o.nodes = true;
      if (!ParseNodeRange(optarg, o.range))
        WrongCommandLine(std::string("--nodes ") + optarg + ": not A-B with 1 <= A <= B <= 65535");
    } else {
      WrongCommandLine(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  int left = argc - optind;
  if (left < 1 || left > 2) WrongCommandLine("one DROPFILE and at most one LINE are needed");
  o.dropPath = argv[optind];
  if (left == 2) o.line = argv[optind + 1];
  return o;
}

std::string DoorBesideMe() {
  std::string dir;
  HostFailure failure;
  if (!ThisProgramPath(dir, failure)) Fail("cannot find where this program lies");
  return dir.substr(0, dir.rfind('/') + 1) + "dialroll";
}

Door32Drop ReadDrop(const char* dropPath) {
  std::string text, why;
  HostFailure failure;
  if (!ReadDropFile(dropPath, text, failure)) Fail(std::string(dropPath) + ": " + failure.why);
  Door32Drop drop;
  int badLine = 0;
  if (!ParseDoor32(text, drop, badLine, why)) {
    if (badLine == 0) Fail(std::string(dropPath) + ": " + why);
    Fail(std::string(dropPath) + " line " + std::to_string(badLine) + ": " + why);
  }
  return drop;
}

void EnterHome() {
  FileFailure err = DosEnterDirectory(View(HomeDir()));
  if (err != kDosOk)
    Fail(std::string("cannot enter the home ") + std::getenv("PCEXPRESS") + ": " +
         FailureReason(err));
}

// Root hands a caller's line device to the door open across the exec (no
// O_CLOEXEC; fd:N, the line's other words kept): the door runs as the
// home's owner, who may not open it.
void HandOverDeviceLine(std::string& lineText) {
  LineName line;
  std::string why;
  if (EffectiveUserId() != 0 || !ParseLineName(lineText, line, why) ||
      line.form != LineForm::Device || !lineText.ends_with(line.path))
    return;
  int fd = -1;
  HostFailure failure;
  if (!OpenLineToHandOver(line.path, fd, failure)) Fail("line " + lineText + ": " + failure.why);
  lineText = lineText.substr(0, lineText.size() - line.path.size()) + "fd:" + std::to_string(fd);
}

// Root on another user's home is that user before it opens anything there.
void TakeHomeOwnersIdentity() {
  HostFailure failure;
  if (!BecomeOwnerOf(HostPathAsWritten(View(HomeDir())), failure)) Fail(failure.why);
}

// An empty variable counts as not set. The pointer leads into the environment, so it must be used
// before the same variable is set again.
const char* SetOrNull(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, kProgram, kUsage);
  Options o = ParseOptions(argc, argv);
  // A file size limit is an error to report (and the temporary file to
  // remove), not a death; the door ignores it too.
  IgnoreFileSizeLimit();
  if (o.home != nullptr) {
    if (*o.home == '\0') WrongCommandLine("--home needs a directory");
    // Made absolute: the door runs in it, and finds it from there.
    // (Its links are judged by the walk of each name, not resolved here.)
    std::string absolute = AbsolutePath(o.home);
    SetEnvironmentValue("PCEXPRESS", absolute.empty() ? std::string(o.home) : absolute);
  }
  if (SetOrNull("PCEXPRESS") == nullptr)
    Fail("PCEXPRESS is not set and no --home given: it names the BBS home");

  Door32Plan plan;
  plan.dropPath = o.dropPath;
  plan.drop = ReadDrop(o.dropPath);
  Door32Facts facts = LookAtHost(plan.drop.handle);
  plan.line9 = plan.drop.minutesLeft;
  plan.wwivSeconds = facts.wwiv;
  if (facts.wwiv) plan.drop.minutesLeft = MinutesFromSeconds(plan.drop.minutesLeft);
  std::string why;
  const char* lineFromEnvironment = SetOrNull("DIALROLL_COM1");
  if (!ChooseDoor32Line(plan.drop, o.line, lineFromEnvironment, facts, plan.line, plan.rule,
                        why)) {
    if (o.line != nullptr) Fail(std::string("line ") + o.line + ": " + why);
    if (lineFromEnvironment != nullptr)
      Fail(std::string("DIALROLL_COM1=") + lineFromEnvironment + ": " + why);
    Fail(std::string(o.dropPath) + " line 2: " + why);
  }

  if (!o.explain) HandOverDeviceLine(plan.line);
  TakeHomeOwnersIdentity();
  plan.node = static_cast<long>(plan.drop.node);
  if (o.nodes) {
    plan.nodeFromRange = true;
    HostFailure failure;
    if (!TakeFreeNode(o.range, o.explain, plan.node, failure)) Fail(failure.why);
    if (plan.node == 0) {
      if (o.explain) {
        std::printf("node:           none free in %ld-%ld: the caller would hear that all "
                    "nodes are busy\n",
                    o.range.first, o.range.last);
        return 0;
      }
      TellAllNodesBusy(plan.line);
      Fail("all nodes " + std::to_string(o.range.first) + "-" + std::to_string(o.range.last) +
           " are busy");
    }
  }
  plan.recordPath = HostPathOf(View(DoorInfoName(MakeCounted(std::to_string(plan.node)))));
  if (o.explain) {
    PrintPlan(stdout, plan);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  std::string door = DoorBesideMe();
  // A host that can't set the door's environment can't set its directory
  // either: with --home the door runs in its home, where it reads the chat's
  // start screen.
  if (o.home != nullptr) EnterHome();
  std::string node = std::to_string(plan.node);
  HostFailure failure;
  if (!WriteDoorInfoFile(MakeCounted(node), DoorInfoFromDrop(plan.drop), failure))
    Fail(failure.why);
  SetEnvironmentValue("DIALROLL_COM1", plan.line);
  ReplaceProgram(door, {door, node}, failure);
  Fail("cannot run " + door + ": " + failure.why);
}
