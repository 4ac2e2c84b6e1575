// dialroll-setup: makes a board's home ready for the door, or tells what is
// wrong with it; run by root with --user, gives the home to the user the
// BBS runs the door as.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setup/board_owner.h"
#include "setup/board_setup.h"
#include "setup/lock_probe.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"
#include "platform/host/this_process.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"

namespace {

// The exit statuses promised here are set elsewhere: 0 and 1 by Finish, 2 by main and
// RunLockCommand, and those of --probe-lock by the kProbe constants. Change them together.
const char kUsage[] =
    "Usage: dialroll-setup HOME TEXTDIR [--user NAME]\n"
    "       dialroll-setup --hold-lock SECONDS HOME\n"
    "       dialroll-setup --probe-lock HOME\n"
    "Makes the BBS home HOME ready for dialroll: writes HOME/express.cf0\n"
    "naming the text directory TEXTDIR (where the logoff screens go) when\n"
    "there is none, creates the lists dlroll.!sc and dlroll.!ns, a default\n"
    "chatstar.asc and a default chat end screen under HOME/drive-c when\n"
    "missing, and checks everything the door will write, run and keep safe\n"
    "from other users, naming every problem in one run.\n"
    "An existing express.cf0 is never changed.\n"
    "  --user NAME  the user the BBS runs the door as: a missing HOME or TEXTDIR\n"
    "               is made, and run by root, the home, the text directory and\n"
    "               every file the door writes are given to NAME, and the checks\n"
    "               are made as NAME. Without it, run it as that user.\n"
    "  --hold-lock SECONDS HOME  take the nodes' lock of HOME as a door does,\n"
    "               hold it SECONDS and let go (0; 1 when it can't be taken)\n"
    "  --probe-lock HOME  whether another node holds the nodes' lock of HOME, on\n"
    "               this machine or one it shares the lock with: 0 held, 1 free,\n"
    "               3 it can't be looked at. --hold-lock on one machine and\n"
    "               --probe-lock on another prove that they share their locks.\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "Exit status: 0 the home is ready, 1 it is not (each problem is named on\n"
    "standard error), 2 wrong arguments.\n";

// `withUser` is kept apart from `user` so that an empty name after --user is refused instead of
// passing for no option at all.
struct Arguments {
  SetupRequest request;
  bool withUser = false;
  std::string user;
};

// Options and paths may come in any order; the first path is the home, the second the text
// directory. `args` is only fit for use when this gives true.
bool Parse(int argc, char** argv, Arguments& args) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool user = arg == "--user" || arg.starts_with("--user=");
    if (user && args.withUser) return false;
    // A --user with nothing behind it fails this test, falls to the branch for unknown options and
    // is refused there.
    if (arg == "--user" && i + 1 < argc) {
      args.user = argv[++i];
    } else if (arg.starts_with("--user=")) {
      // 7 is the length of "--user=", so --user=bbs gives bbs.
      args.user = arg.substr(7);
    } else if (arg.starts_with("-") && arg != "-") {
      return false;
    } else {
      paths.push_back(arg);
    }
    args.withUser |= user;
  }
  if (args.withUser && args.user.empty()) return false;
  if (paths.size() != 2 || paths[0].empty()) return false;
  // Absolute, so that they still name the same places for the user that
  // root becomes, and in the command a line suggests.
  args.request.home = AbsolutePath(paths[0]);
  args.request.textDir = AbsolutePath(paths[1]);
  return true;
}

// `word` as one word of a shell's command line.
std::string ShellWord(const std::string& word) {
  // An empty word is not plain: it must come out as '' or the shell would drop it and shift the
  // arguments behind it.
  bool plain = !word.empty();
  for (char c : word) {
    plain &= std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+:@%,=", c) != nullptr;
  }
  if (plain) return word;
  std::string quoted = "'";
  // A single quote can't stand inside single quotes, so each one closes the quotes, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string SetupCommand(const std::string& user, const SetupRequest& request) {
  return "sudo dialroll-setup --user " + ShellWord(user) + " " + ShellWord(request.home) + " " +
         ShellWord(request.textDir);
}

// Prints each line by its kind, appends the settings to `settings` for Finish to repeat, and gives
// whether root's run would mend at least one line.
bool Print(const std::vector<SetupLine>& lines, std::vector<std::string>& settings) {
  bool rootMends = false;
  for (const SetupLine& line : lines) {
    switch (line.kind) {
      case SetupLine::Kind::Problem:
        ToolDiagnostic(kSetupProgram, line.text);
        break;
      case SetupLine::Kind::Warning:
        ToolDiagnostic(kSetupProgram, "warning: " + line.text);
        break;
      case SetupLine::Kind::Setting:
        std::printf("the door's environment needs %s\n", line.text.c_str());
        settings.push_back(line.text);
        break;
      case SetupLine::Kind::Note:
        std::printf("%s\n", line.text.c_str());
        break;
    }
    rootMends |= line.rootMends;
    // Flushed after each line so that notes and diagnostics keep their order when both streams go
    // to the same place.
    std::fflush(stdout);
  }
  return rootMends;
}

// Has the last word of a set-up run and gives its exit status. For /srv/bbs with one setting the
// ready line ends in (PCEXPRESS=/srv/bbs DIALROLL_DRIVE_C=/srv/bbs/drive-c); a home that is not
// ready gets no environment.
int Finish(const Arguments& args, bool ready, const std::vector<std::string>& settings) {
  const std::string& home = args.request.home;
  if (!ready) {
    std::printf("%s is not ready for the door\n", home.c_str());
    return 1;
  }
  std::string environment = "PCEXPRESS=" + home;
  for (const std::string& setting : settings) environment += " " + setting;
  std::printf("%s is ready for the door (%s)\n", home.c_str(), environment.c_str());
  return 0;
}

// Root's part: the home given to the user, then root's rights given up, so
// that every check after it is made as the door will be.
bool GiveHomeThenBecome(const Arguments& args, const UserAccount& user,
                        std::vector<std::string>& settings, bool& ready) {
  std::vector<SetupLine> lines = GiveBoardHome(args.request, user);
  ready = HomeIsReady(lines);
  // The result is dropped because root is already at work here, so there is no command to suggest.
  Print(lines, settings);
  // Root's own runtime directory is no place for the user's console socket.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    if (LookAt(runtime).owner != user.uid) UnsetEnvironmentValue("XDG_RUNTIME_DIR");
  }
  HostFailure failure;
  if (!BecomeUser(user, failure)) {
    ToolDiagnostic(kSetupProgram, "can't become " + user.name + ": " + failure.why);
    // The caller must stop on false: the checks would otherwise run with root's rights and tell
    // nothing about the door's user.
    return false;
  }
  return true;
}

// --hold-lock SECONDS HOME and --probe-lock HOME, each alone; false for
// any other command line. `code` is the exit status.
bool RunLockCommand(int argc, char** argv, int& code) {
  if (argc < 2) return false;
  std::string command = argv[1];
  if (command != "--hold-lock" && command != "--probe-lock") return false;
  // Stands for wrong arguments until a command has run and put its own status in its place.
  code = 2;
  if (command == "--probe-lock") {
    if (argc == 3 && *argv[2] != '\0') code = ProbeNodesLock(AbsolutePath(argv[2]));
    else std::fputs(kUsage, stderr);
    return true;
  }
  char* end = nullptr;
  // With another count of arguments `end` stays null, and the argc test below comes first so that
  // it is never followed.
  long seconds = argc == 4 ? std::strtol(argv[2], &end, 10) : -1;
  // An empty number leaves `end` at its start, and 60s leaves it at the s; both are refused. A
  // number too big for long comes back as the largest long and fails the upper bound, which also
  // keeps the milliseconds in HoldNodesLock to 86,400,000.
  if (argc != 4 || end == argv[2] || *end != '\0' || seconds < 0 || seconds > 86400 ||
      *argv[3] == '\0') {
    std::fputs(kUsage, stderr);
    return true;
  }
  code = HoldNodesLock(AbsolutePath(argv[3]), seconds);
  return true;
}

}  // namespace

// Lock commands are dealt with first, then the arguments, then the user. When root names another
// user, the home is given away and root's rights are dropped before SetUpBoardHome runs, so its
// checks are made as that user. A refusal on the way ends in Finish with status 1; only a bad
// command line gives 2.
int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, kSetupProgram, kUsage);
  // A file size limit is an error to report (and the file cut short to
  // remove), not a death.
  IgnoreFileSizeLimit();
  // Must come before Parse, which refuses an unknown word that begins with a dash.
  if (int code = 0; RunLockCommand(argc, argv, code)) return code;
  Arguments args;
  if (!Parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  UserAccount me = CurrentUser(), user;
  std::vector<std::string> settings;
  bool ready = true;
  if (args.withUser) {
    if (!FindUser(args.user, user)) {
      ToolDiagnostic(kSetupProgram, "there is no user " + args.user +
                                        " on this system; make it first (adduser --system "
                                        "--group --home " + ShellWord(args.request.home) + " " +
                                        ShellWord(args.user) + ")");
      return Finish(args, false, settings);
    }
    // When both ids are the same, root naming root included, neither branch is taken and the
    // set-up simply goes on as the current user.
    if (me.uid == 0 && user.uid != 0) {
      if (!GiveHomeThenBecome(args, user, settings, ready)) return Finish(args, false, settings);
    } else if (me.uid != user.uid) {
      ToolDiagnostic(kSetupProgram, "only root can give the home to " + user.name + ": run " +
                                        SetupCommand(user.name, args.request) + ", or run it as " +
                                        user.name);
      return Finish(args, false, settings);
    }
    // Without --user this stays false, so a mistyped path is not made into a new directory.
    args.request.makeDirectories = true;
  } else if (me.uid == 0) {
    ToolDiagnostic(kSetupProgram, "warning: run by root without --user: what it makes belongs to "
                                  "root; for a door that runs as another user give --user NAME");
  }
  std::vector<SetupLine> lines = SetUpBoardHome(args.request);
  bool rootMends = Print(lines, settings);
  // Combined, not assigned: a problem from root's part must still count when the second round
  // finds none.
  ready &= HomeIsReady(lines);
  // `me` was read before BecomeUser, so in root's own run its uid is still 0 and root is not told
  // to run the command again.
  if (rootMends && me.uid != 0) {
    ToolDiagnostic(kSetupProgram, "to give these to " + me.name + ", run as root: " +
                                      SetupCommand(me.name, args.request));
  }
  return Finish(args, ready, settings);
}
