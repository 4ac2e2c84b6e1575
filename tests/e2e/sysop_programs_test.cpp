// The real door runs the sysop's shell (F5) and the BBS's user editor (F6):
// small scripts stand in for both and write down what they were given.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"
#include "records.h"

namespace {

const std::string kF5 = "\x1b[15~";
const std::string kF6 = "\x1b[17~";
const std::string kShellLines = " \r\nWait Please....Sysop jumped to DOS.....\r\n";

// A program that writes its arguments, its TERM, its terminal's size, a
// variable of the door's environment, whether it starts with any of SIGINT,
// SIGQUIT, SIGPIPE and SIGXFSZ ignored and whether it holds the caller's
// line into `record`; says hello on its standard output, reads one line
// from its standard input when `readsLine`, and exits with code 3.
void PutProgram(const std::string& path, const std::string& record,
                bool readsLine) {
  std::string script =
      "#!/bin/sh\n"
      "rec='" + record + "'\n"
      "{\n"
      "  echo \"run:$(basename \"$0\") args:$#:$*\"\n"
      "  echo \"term:${TERM-unset} size:$(stty size 2>/dev/null || echo none)\"\n"
      "  ignored=$(awk '/^SigIgn/ {print $2}' /proc/$$/status)\n"
      "  echo \"marker:${DOOR_MARKER-unset} ignored:$((0x$ignored & 0x1001006))\"\n"
      "  for f in /proc/$$/fd/*; do\n"
      "    [ \"$(readlink \"$f\")\" = \"$DIALROLL_COM1\" ] && echo line:inherited\n"
      "  done\n"
      "} >> \"$rec\"\n"
      "printf 'program says Gr\\303\\274\\303\\237e \\342\\225\\220 x\\342\\202\\254y "
      "\\342\\200\\242\\342\\206\\220[2J\\n'\n";
  if (readsLine) script += "read -r typed; echo \"read:$typed\" >> \"$rec\"\n";
  script += "echo end >> \"$rec\"\nexit 3\n";
  WriteFile(path, script);
  chmod(path.c_str(), 0755);
}

struct ProgramsHome : SampleHome {
  std::string record = home.dir + "/record.txt";
  std::string shell = home.dir + "/bin/shell.sh";

  explicit ProgramsHome(uint16_t userRecord = 7)
      : SampleHome(2400, CallerWith(userRecord)) {
    mkdir((home.dir + "/bin").c_str(), 0755);
    launch.env["DOOR_MARKER"] = "kept";
  }

  static CallerRecord CallerWith(uint16_t userRecord) {
    CallerRecord c;
    c.baud = 2400;
    c.userRecord = userRecord;
    return c;
  }

  std::string Record() const { return ReadFile(record); }
};

// Ends a door that a failed assertion left running.
struct DoorReaper {
  DoorProcess& d;
  ~DoorReaper() {
    int status;
    if (d.pid > 0 && waitpid(d.pid, &status, WNOHANG) == 0) {
      kill(d.pid, SIGKILL);
      waitpid(d.pid, &status, 0);
    }
  }
};

// Waits, keeping the door's output drained, until the record holds `text`.
bool WaitForRecord(DoorProcess& d, const ProgramsHome& h,
                   const std::string& text, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (h.Record().find(text) != std::string::npos) return true;
    WaitForCaller(d, "\x01 never sent", 50);
  }
  return false;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Types the rest of the entry after the name and expects the door to end
// with the entry added.
void FinishEntry(DoorProcess& d, const std::string& list, const std::string& name) {
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt));
  SendFromCaller(d, "555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(Has(ReadFile(list), "| " + name)) << ReadFile(list);
}

TEST(SysopPrograms, ShellInTheFirstFieldEditorInTheLastAndTheEntryIsAdded) {
  ProgramsHome h(65535);
  PutProgram(h.shell, h.record, true);
  PutProgram(h.home.dir + "/usered.exe", h.record, false);
  h.launch.env["COMSPEC"] = h.shell;
  DoorProcess d = StartDoor(h.launch);
  DoorReaper reaper{d};

  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, "Night");
  ASSERT_TRUE(WaitForCaller(d, "Night"));
  SendFromKeyboard(d, kF5);
  ASSERT_TRUE(WaitForCaller(d, "Night" + kShellLines));
  SendFromKeyboard(d, "typed by the sysop\n");  // the shell's standard input
  ASSERT_TRUE(WaitForRecord(d, h, "end\n"));
  SendFromCaller(d, " Owl\r555-0100\rHam");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt + std::string("Ham")));
  SendFromKeyboard(d, kF6);
  ASSERT_TRUE(WaitForRecord(d, h, "run:usered.exe args:1:65535\n"
                                  "term:unset size:none\nmarker:kept ignored:0\nend\n"));
  SendFromCaller(d, "burg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;

  // Both ran on the door's own console (pipes here), with its environment,
  // and neither got the caller's line.
  EXPECT_EQ(h.Record(),
            "run:shell.sh args:0:\nterm:unset size:none\nmarker:kept ignored:0\n"
            "read:typed by the sysop\nend\n"
            "run:usered.exe args:1:65535\nterm:unset size:none\nmarker:kept ignored:0\nend\n");
  EXPECT_TRUE(Has(d.caller, "Night" + kShellLines + " Owl\r\r\n"));
  EXPECT_TRUE(Has(d.caller, "Hamburg\r\r\n"));
  EXPECT_FALSE(Has(d.caller, "Dos error"));
  EXPECT_FALSE(Has(d.caller, "program says"));
  // The shell's output reached the local screen between the door's lines.
  size_t wait = d.screen.find("Wait Please");
  size_t said = d.screen.find("program says Gr\303\274\303\237e");
  ASSERT_NE(said, std::string::npos) << d.screen;
  EXPECT_LT(wait, said);
  EXPECT_LT(said, d.screen.find(" Owl"));
  EXPECT_EQ(h.File("dlroll.!sc"),
            "| Night Owl                  | 555-0100              | Hamburg   "
            "             |\r\n");
}

TEST(SysopPrograms, EditorInTheFirstFieldShellInTheSecond) {
  ProgramsHome h(0);
  PutProgram(h.shell, h.record, false);
  PutProgram(h.home.dir + "/USERED.EXE", h.record, false);  // found as usered.exe
  h.launch.env["COMSPEC"] = h.shell;
  DoorProcess d = StartDoor(h.launch);
  DoorReaper reaper{d};

  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromKeyboard(d, kF6);
  ASSERT_TRUE(WaitForRecord(d, h, "end\n"));
  SendFromCaller(d, "Owl\r555");
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt + std::string("555")));
  SendFromKeyboard(d, kF5);
  ASSERT_TRUE(WaitForRecord(d, h, "marker:kept ignored:0\nend\nrun:shell.sh args:0:\n"
                                  "term:unset size:none\nmarker:kept ignored:0\nend\n"));
  SendFromCaller(d, "-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(Has(h.Record(), "run:USERED.EXE args:1:0\n")) << h.Record();
  // Nothing goes to the caller for F6; F5 sends its two lines.
  EXPECT_TRUE(Has(d.caller, kNamePrompt + std::string("Owl\r\r\n")));
  EXPECT_TRUE(Has(d.caller, "555" + kShellLines + "-0100\r\r\n"));
  EXPECT_TRUE(Has(h.File("dlroll.!sc"), "| 555-0100              |"));
}

TEST(SysopPrograms, ProgramThatCannotStartEndsTheDoorWithItsDosError) {
  struct Case {
    const char* what;
    const std::string& key;
    // Sets up the program (or its absence) in the home.
    void (*arrange)(ProgramsHome&);
    const char* error;
    const char* namedBy;  // what the sysop's log says names the program
  } cases[] = {
      {"COMSPEC names no file", kF5,
       [](ProgramsHome& h) { h.launch.env["COMSPEC"] = h.shell; }, "2", "COMSPEC"},
      {"no usered.exe", kF6, [](ProgramsHome&) {}, "2", "the user editor"},
      {"not allowed to run",
       kF5,
       [](ProgramsHome& h) {
         PutProgram(h.shell, h.record, false);
         chmod(h.shell.c_str(), 0644);
         h.launch.env["COMSPEC"] = h.shell;
       },
       "5", "COMSPEC"},
      {"not a program",
       kF6,
       [](ProgramsHome& h) {
         std::string editor = h.home.dir + "/usered.exe";
         WriteFile(editor, "echo text, but no program for the system\n");
         chmod(editor.c_str(), 0755);
       },
       "11", "the user editor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramsHome h;
    c.arrange(h);
    DoorProcess d = StartDoor(h.launch);
    DoorReaper reaper{d};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    SendFromKeyboard(d, c.key);
    EXPECT_EQ(WaitForExit(d), 1) << d.errors;
    std::string sent = (&c.key == &kF5 ? kShellLines : "") + "Dos error #" + c.error + "\r\n";
    EXPECT_EQ(d.caller.substr(d.caller.find(kNamePrompt) + std::string(kNamePrompt).size()),
              sent);
    EXPECT_TRUE(Has(WithoutStatusBlank(d.screen), kNamePrompt + sent));
    std::string program = &c.key == &kF5 ? h.shell : h.home.dir + "/usered.exe";
    EXPECT_EQ(d.errors, "dialroll: node 1: cannot run " + program + " (" + c.namedBy +
                            "): Dos error #" + c.error + "\n");
    EXPECT_FALSE(FileThere(h.record));
    EXPECT_FALSE(FileThere(h.home.textDir + "/logoff.asc"));
    EXPECT_EQ(h.File("dlroll.!sc"), "");
  }
}

// More environment than the system lets a program start with: the program
// can't get the memory for it.
TEST(SysopPrograms, EnvironmentTooLargeForTheProgramIsDosError8) {
  ProgramsHome h;
  PutProgram(h.shell, h.record, false);
  h.launch.env["COMSPEC"] = h.shell;
  h.launch.env["FILLER1"] = std::string(80000, 'f');
  h.launch.env["FILLER2"] = std::string(80000, 'f');
  DoorProcess d = StartDoor(h.launch);
  DoorReaper reaper{d};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  // Room for a program's arguments and environment is a quarter of its
  // stack limit, and no less than 128 KiB; the door itself has started.
  rlimit stack = {512 * 1024, RLIM_INFINITY};
  ASSERT_EQ(prlimit(d.pid, RLIMIT_STACK, &stack, nullptr), 0);
  SendFromKeyboard(d, kF5);
  EXPECT_EQ(WaitForExit(d), 1) << d.errors;
  EXPECT_TRUE(Has(d.caller, kShellLines + "Dos error #8\r\n"));
  EXPECT_EQ(d.errors, "dialroll: node 1: cannot run " + h.shell + " (COMSPEC): Dos error #8\n");
  EXPECT_FALSE(FileThere(h.record));
}

// DOS takes no more than 79 characters of a program's path: the user
// editor of a home that deep is "usered.ex".
TEST(SysopPrograms, PathIsCutAt79Characters) {
  ProgramsHome h;
  std::string deep = h.home.dir + "/";
  deep += std::string(69 - deep.size(), 'd');
  ASSERT_EQ((deep + "\\usered.exe").size(), 80u);
  mkdir(deep.c_str(), 0755);
  PutProgram(deep + "/usered.ex", h.record, false);
  h.launch.env["PCEXPRESS"] = deep;
  WriteFile(deep + "/pcedoor.da1", DoorInfoBytes(ProgramsHome::CallerWith(7)));
  WriteFile(deep + "/express.cf0", ConfigBytes(h.home.textDir + "/"));
  DoorProcess d = StartDoor(h.launch);
  DoorReaper reaper{d};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromKeyboard(d, kF6);
  ASSERT_TRUE(WaitForRecord(d, h, "end\n"));
  SendFromCaller(d, "Owl\r");
  FinishEntry(d, deep + "/dlroll.!sc", "Owl");
  EXPECT_TRUE(Has(h.Record(), "run:usered.ex args:1:7\n"));
}

// On a terminal the program gets a pseudo-terminal of its own: its output
// goes through the door's PC screen (UTF-8 to CP437, a character CP437
// lacks as "?", and • and ← shown although their CP437 bytes are BEL and
// ESC) and the sysop's keys go to it.
TEST(SysopPrograms, OnATerminalTheShellRunsOnAPcScreenOfItsOwn) {
  ProgramsHome h;
  PutProgram(h.shell, h.record, true);
  h.launch.env["COMSPEC"] = h.shell;
  h.launch.env["TERM"] = "xterm";
  h.launch.consoleTerminal = true;
  DoorProcess d = StartDoor(h.launch);
  DoorReaper reaper{d};

  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromKeyboard(d, kF5);
  ASSERT_TRUE(WaitForRecord(d, h, "marker:kept ignored:0\n"));
  ASSERT_TRUE(WaitForScreen(d, "x?y"));
  SendFromKeyboard(d, "typed\r");
  ASSERT_TRUE(WaitForRecord(d, h, "end\n"));
  SendFromCaller(d, "Owl\r");
  FinishEntry(d, h.home.dir + "/dlroll.!sc", "Owl");

  EXPECT_EQ(h.Record(),
            "run:shell.sh args:0:\nterm:ansi.sys size:25 80\nmarker:kept ignored:0\n"
            "read:typed\nend\n");
  EXPECT_TRUE(Has(d.screen, "Gr\303\274\303\237e")) << d.screen;
  EXPECT_TRUE(Has(d.screen, "\342\225\220"));
  EXPECT_FALSE(Has(d.screen, "\342\202\254"));
  EXPECT_TRUE(Has(d.screen, "\342\200\242\342\206\220[2J"));
  EXPECT_TRUE(Has(d.caller, kShellLines + "Owl\r\r\n"));
}

// A service has no COMSPEC: F5 runs the shell that SHELL names, and
// /bin/sh when SHELL is unset too (here reading its commands from the
// sysop's keyboard, the door's standard input).
// Without COMSPEC, F5 runs the login shell SHELL names, else /bin/sh; a
// SHELL that /etc/shells does not list counts as unset: under systemd a
// system user's SHELL is /usr/sbin/nologin, which would only say "This
// account is currently not available."
TEST(SysopPrograms, WithoutComspecF5RunsTheLoginShellElseBinSh) {
  const struct {
    const char* shell;  // SHELL, or none
    const char* runs;   // the shell's $0, its directory as the door walks it
  } cases[] = {
      {"/bin/bash", "/bin/bash"},
      {nullptr, "/bin/sh"},
      {"/usr/sbin/nologin", "/bin/sh"},
      {"/bin/false", "/bin/sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell ? c.shell : "SHELL unset");
    ProgramsHome h;
    if (c.shell) h.launch.env["SHELL"] = c.shell;
    DoorProcess d = StartDoor(h.launch);
    DoorReaper reaper{d};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    SendFromKeyboard(d, kF5);
    ASSERT_TRUE(WaitForCaller(d, kShellLines));
    SendFromKeyboard(d, "echo \"ran:$0\" > '" + h.record + "'; exit\n");
    // The door walks the program's directories (a /bin that links to
    // usr/bin is followed) and starts it under the path it found.
    std::string runs = c.runs;
    char* dir = realpath(runs.substr(0, runs.rfind('/')).c_str(), nullptr);
    ASSERT_NE(dir, nullptr);
    runs = dir + runs.substr(runs.rfind('/'));
    free(dir);
    ASSERT_TRUE(WaitForRecord(d, h, "ran:" + runs + "\n")) << h.Record() << d.errors;
    SendFromCaller(d, "Night Owl\r");
    FinishEntry(d, h.home.dir + "/dlroll.!sc", "Night Owl");
    EXPECT_FALSE(Has(d.caller, "Dos error"));
    EXPECT_EQ(d.errors, "");
  }
}

}  // namespace
