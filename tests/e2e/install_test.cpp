// What a sysop gets from the build: --help and --version for every
// executable, manual pages that render without a warning, an install tree
// and a Debian package that lintian passes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/door_process.h"

namespace {

// Runs a shell command line; gives its exit code and what it wrote.
Ran Shell(const std::string& command) {
  // Each command gets a directory of its own, removed with what it left there, so two calls share
  // nothing through relative paths. What must outlast a call, such as an install prefix, is made
  // by the test and given by its full path.
  BbsHome scratch = MakeBbsHome();
  Ran ran = RunShellIn(scratch.dir, command);
  std::system(("rm -rf '" + scratch.dir + "'").c_str());
  return ran;
}

// The shell's own lookup decides: exit code 0 means that the name can be run from the PATH the
// tests were started with.
bool Installed(const char* program) {
  return Shell(std::string("command -v ") + program).code == 0;
}

// The path comes back unquoted: access takes it as it is, while a test that puts it into a shell
// command adds the single quotes.
std::string Bin(const std::string& program) {
  return std::string(DIALROLL_BIN_DIR) + "/" + program;
}

// The door and every sysop's tool that this build has.
std::vector<std::string> Executables() {
  std::vector<std::string> found;
  for (const char* name : {"dialroll", "dialroll-setup", "dialroll-door32", "dialroll-console",
                           "dialroll-list"}) {
    // A program that is missing or has no run bit drops out here, so the tests that go through
    // this list ask nothing of a tool the build left out.
    if (access(Bin(name).c_str(), X_OK) == 0) found.push_back(name);
  }
  return found;
}

// Unlike the list of executables this one is fixed: all five pages are expected in the source, the
// install tree and the package, whichever tools were built.
const char* kManPages[] = {"dialroll", "dialroll-setup", "dialroll-door32",
                           "dialroll-console", "dialroll-list"};

TEST(Install, HelpAndVersionAloneAnswerOnStandardOutput) {
  for (const std::string& name : Executables()) {
    SCOPED_TRACE(name);
    // With env -i the program starts with an empty environment, so the answer cannot depend on
    // PCEXPRESS, a terminal type or a locale.
    Ran help = Shell("env -i '" + Bin(name) + "' --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: " + name)) << help.out;
    EXPECT_EQ(help.err, "");
    Ran version = Shell("env -i '" + Bin(name) + "' --version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, name + " " + DIALROLL_VERSION + "\n");
  }
}

// The door has no options: an argument that starts with a dash is a wrong
// command line, answered before anything of the door's runs.
TEST(Install, DoorOptionOrHelpBesideAnotherArgumentIsAWrongCommandLine) {
  const struct {
    const char* args;
    const char* problem;
  } cases[] = {
      {"--help 2", "dialroll: unknown option --help\n"},
      {"--home /srv/bbs", "dialroll: unknown option --home\n"},
      {"-v", "dialroll: unknown option -v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // PCEXPRESS names no real home, so a door that looked for its home first would complain of
    // that instead. The first case also shows that --help is an option only when it stands alone:
    // with a 2 after it the exit code is 2, not 0.
    Ran door = Shell("env -i PCEXPRESS=/nonexistent '" + Bin("dialroll") + "' " + c.args +
                     " </dev/null");
    EXPECT_EQ(door.code, 2);
    EXPECT_EQ(door.out, "");
    EXPECT_TRUE(door.err.starts_with(std::string(c.problem) + "Usage: dialroll [SUFFIX]\n"))
        << door.err;
  }
}

TEST(Install, ManualPagesRenderWithoutWarnings) {
  if (!Installed("groff")) GTEST_SKIP() << "groff is missing (scripts/install-deps.sh installs it)";
  for (const char* page : kManPages) {
    SCOPED_TRACE(page);
    std::string path = std::string(DIALROLL_SOURCE_DIR) + "/man/" + page + ".1";
    // The switch -ww turns on all of groff's warnings; they go to standard error and need not
    // change the exit code, hence both checks. The letters after -P go to the terminal driver and
    // turn off colour escapes and overstriking, which could otherwise split a bold heading such as
    // SYNOPSIS.
    Ran groff = Shell("LC_ALL=C.UTF-8 groff -man -ww -Tutf8 -P-cbou '" + path + "'");
    EXPECT_EQ(groff.code, 0);
    EXPECT_EQ(groff.err, "");
    EXPECT_NE(groff.out.find("SYNOPSIS"), std::string::npos);
    // A second opinion where man is there; without it the groff result stands and the test is not
    // skipped.
    if (Installed("man")) {
      Ran man = Shell("MANWIDTH=80 man --warnings -l '" + path + "'");
      EXPECT_EQ(man.code, 0);
      EXPECT_EQ(man.err, "");
    }
  }
}

TEST(Install, DoorPageNamesEveryVariableLineFormAndFile) {
  if (!Installed("groff")) GTEST_SKIP() << "groff is missing (scripts/install-deps.sh installs it)";
  std::string path = std::string(DIALROLL_SOURCE_DIR) + "/man/dialroll.1";
  // Rendered without hyphenation, so that no word is split at a line end.
  std::string page = Shell("groff -man -Tutf8 -P-cbou -rHY=0 '" + path + "'").out;
  // The search is for exact bytes, so an entry of two words, such as "486 bytes", must come out on
  // one line with a single space between.
  for (const char* word :
       {"PCEXPRESS", "DIALROLL_COMn", "DIALROLL_DRIVE_X", "COMSPEC", "DIALROLL_RUN_DIR",
        "DIALROLL_IDLE_MINUTES", "/etc/shells",
        "DIALROLL_CONSOLE", "TZ", "XDG_RUNTIME_DIR", "fd:N", "tcp:HOST:PORT",
        "unix:PATH", "telnet:", "utf8:", "/dev/ttyS0", "pcedoor.daSUFFIX",
        "express.cf0", "dlroll.!sc", "dlroll.!ns", "logoff.asc", "logoff.ans",
        "486 bytes", "1741", "10521", "SIGHUP", "SIGTERM", "EXIT STATUS"}) {
    EXPECT_NE(page.find(word), std::string::npos) << word;
  }
}

TEST(Install, InstallPutsProgramsPagesAndDocumentsUnderThePrefix) {
  BbsHome prefix = MakeBbsHome();
  Ran install = Shell(std::string("cmake --install '") + DIALROLL_BIN_DIR +
                    "' --prefix '" + prefix.dir + "'");
  ASSERT_EQ(install.code, 0) << install.err;
  for (const std::string& name : Executables())
    EXPECT_EQ(access((prefix.dir + "/bin/" + name).c_str(), X_OK), 0) << name;
  for (const char* page : kManPages)
    EXPECT_TRUE(FileThere(prefix.dir + "/share/man/man1/" + page + ".1.gz")) << page;
  for (const char* doc : {"README.md", "copyright", "changelog.gz",
                          "docs/hosts.md", "docs/settings.md", "docs/behaviour.md",
                          "docs/benchmarks.md", "docs/sysop.md", "docs/development.md",
                          "docs/list-publishing.md", "docs/several-machines.md",
                          "examples/dialroll.socket",
                          "examples/dialroll@.service", "examples/inetd.conf",
                          "examples/socat-telnet.sh", "examples/door32-command.txt",
                          "examples/pty-bbs-command.txt", "examples/dialroll-port.sh",
                          "examples/door32-standalone.sys", "examples/dialroll-envy.sh",
                          "examples/dialroll-wwiv.sh"})
    EXPECT_TRUE(FileThere(prefix.dir + "/share/doc/dialroll/" + doc)) << doc;
  // The example scripts keep their run bit.
  for (const char* script : {"examples/socat-telnet.sh", "examples/dialroll-envy.sh",
                             "examples/dialroll-port.sh", "examples/dialroll-wwiv.sh"})
    EXPECT_EQ(access((prefix.dir + "/share/doc/dialroll/" + script).c_str(), X_OK), 0) << script;
  // Reads the installed page in its compressed form, so a damaged .gz shows here even though the
  // file is there.
  if (Installed("man")) {
    Ran man = Shell("MANWIDTH=80 man --warnings -l '" + prefix.dir +
                  "/share/man/man1/dialroll.1.gz'");
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("DIALROLL_COM"), std::string::npos);
  }
  std::system(("rm -rf '" + prefix.dir + "'").c_str());
}

TEST(Install, DebianPackageHoldsEverythingAndPassesLintian) {
  // The last two steps need tools that cpack calls itself: dpkg-shlibdeps, helped by file, works
  // out the Depends field checked below.
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "file", "lintian"}) {
    if (!Installed(tool))
      GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs it)";
  }
  BbsHome out = MakeBbsHome();
  Ran cpack = Shell(std::string("cpack -G DEB --config '") + DIALROLL_BIN_DIR +
                  "/CPackConfig.cmake' -B '" + out.dir + "'");
  ASSERT_EQ(cpack.code, 0) << cpack.out << cpack.err;
  std::string deb = out.dir + "/dialroll_" + DIALROLL_VERSION + "_amd64.deb";
  Ran arch = Shell("dpkg --print-architecture");
  if (arch.code == 0 && !arch.out.empty()) {
    // The package name carries the architecture. On an arm64 machine dpkg prints "arm64" and a
    // newline, which is cut off, and the name ends in "_arm64.deb"; amd64 stands where dpkg gives
    // no answer.
    deb = out.dir + "/dialroll_" + DIALROLL_VERSION + "_" +
          arch.out.substr(0, arch.out.find('\n')) + ".deb";
  }
  ASSERT_TRUE(FileThere(deb)) << cpack.out;

  // The listing has one line per entry in the manner of tar: mode, owner and group, size, date,
  // then the path from "./".
  std::string contents = Shell("dpkg-deb -c '" + deb + "'").out;
  std::vector<std::string> wanted = {
      "./usr/share/doc/dialroll/copyright", "./usr/share/doc/dialroll/changelog.gz",
      "./usr/share/doc/dialroll/README.md", "./usr/share/doc/dialroll/docs/hosts.md",
      "./usr/share/doc/dialroll/docs/settings.md",
      "./usr/share/doc/dialroll/examples/dialroll.socket",
      "./usr/share/doc/dialroll/examples/dialroll-port.sh"};
  for (const std::string& name : Executables()) wanted.push_back("./usr/bin/" + name);
  for (const char* page : kManPages)
    wanted.push_back(std::string("./usr/share/man/man1/") + page + ".1.gz");
  // The space before and the newline after pin the whole path: without the newline
  // "./usr/bin/dialroll-list" would pass for a missing "./usr/bin/dialroll".
  for (const std::string& path : wanted)
    EXPECT_NE(contents.find(" " + path + "\n"), std::string::npos) << path << "\n" << contents;
  // Takes the listing line by line: at is the line's start, end its newline, and the next line
  // starts at end + 1.
  for (size_t at = 0, end; (end = contents.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_NE(contents.substr(at, end - at).find(" root/root "), std::string::npos)
        << "owned by root: " << contents.substr(at, end - at);
  // The word is looked for in the whole listing, so a document with "build" in its name would fail
  // here too.
  EXPECT_EQ(contents.find("build"), std::string::npos) << "nothing of the build tree";

  std::string depends = Shell("dpkg-deb -f '" + deb + "' Depends").out;
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  // F5 sets TERM=ansi.sys, whose terminfo entry is in ncurses-term.
  EXPECT_EQ(Shell("dpkg-deb -f '" + deb + "' Recommends").out, "ncurses-term\n");
  const std::string example = "./usr/share/doc/dialroll/examples/socat-telnet.sh\n";
  size_t at = contents.find(" " + example);
  ASSERT_NE(at, std::string::npos) << contents;
  // Goes back from the match to the start of its line, whose first ten characters are the file
  // type and the nine permission letters. On the first line rfind gives npos, and adding 1 wraps
  // to 0, the right start.
  EXPECT_EQ(contents.substr(contents.rfind('\n', at) + 1, 10), "-rwxr-xr-x")
      << "the example script keeps its run bit";
  EXPECT_EQ(Shell("dpkg-deb -f '" + deb + "' Section").out, "comm\n");

  Ran lintian = Shell("lintian --no-tag-display-limit '" + deb + "'");
  // Lintian marks errors with "E: ". The exit code is checked as well, since a run that broke off
  // might print no such line.
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.code, 0) << lintian.out << lintian.err;
  std::system(("rm -rf '" + out.dir + "'").c_str());
}

}  // namespace
