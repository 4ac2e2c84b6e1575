// The sysop's console on the real door: dialroll-console attached to a node
// whose door has no terminal of the sysop's, doing what the local keyboard
// does, while the caller is on line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/console_client.h"
#include "e2e/door_process.h"
#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kF1 = "\x1bOP";
const std::string kF5 = "\x1b[15~";
const std::string kF10 = "\x1b[21~";
const std::string kDetach = "\x1d";
const std::string kPromptOnScreen = "ENTER BBS NAME (MAX 27 CHARS) :";
// The chat's first and last polls drop a byte they find: the caller's
// bursts start with FFh, which the chat and a field ignore.
const std::string kDroppable = "\xff";

struct ConsoleHome : SampleHome {
  std::string runDir = home.dir + "/run";
  std::string socket = runDir + "/node1.sock";

  ConsoleHome() : SampleHome(2400) {}

  ConsoleClient Attach(bool onTerminal = true) {
    ConsoleRun run;
    run.args = {"1"};
    run.runDir = runDir;
    run.onTerminal = onTerminal;
    return StartConsole(run);
  }
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Waits, keeping the door's output drained, until `path` exists.
bool WaitForFile(DoorProcess& d, const std::string& path, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (FileThere(path)) return true;
    WaitForCaller(d, "\x01 never sent", 20);
  }
  return false;
}

// The console's terminal is back in the mode it was found in.
void ExpectTerminalGivenBack(const ConsoleClient& c) {
  constexpr tcflag_t kModes = ICANON | ECHO | ISIG;
  EXPECT_EQ(c.terminalAtExit.c_lflag & kModes, c.terminalAtStart.c_lflag & kModes);
  EXPECT_EQ(c.terminalAtExit.c_iflag, c.terminalAtStart.c_iflag);
  EXPECT_EQ(c.terminalAtExit.c_oflag, c.terminalAtStart.c_oflag);
}

void FinishEntry(DoorProcess& d) {
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
  SendFromCaller(d, "555-0100\r");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt));
  SendFromCaller(d, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
}

TEST(SysopConsole, AttachedConsoleShowsTheScreenAndItsKeysAreTheSysops) {
  ConsoleHome h;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  ASSERT_TRUE(WaitForFile(d, h.socket));

  ConsoleClient c = h.Attach();
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, kPromptOnScreen)) << c.screen << c.errors;

  // F10 typed at the console: the status lines on the console and on the
  // local screen's bytes.
  TypeOnConsole(c, kF10);
  ASSERT_TRUE(WaitForConsole(c, "Name:JOHN DOE")) << c.screen;
  ASSERT_TRUE(WaitForScreen(d, "Name:JOHN DOE"));

  // The caller's echo shows on the console; a character typed there goes
  // into the field as the local keyboard's would.
  SendFromCaller(d, "Night");
  ASSERT_TRUE(WaitForConsole(c, "Night"));
  TypeOnConsole(c, " Owl");
  ASSERT_TRUE(WaitForCaller(d, "Night Owl"));
  ASSERT_TRUE(WaitForConsole(c, "Owl"));

  // Ctrl-] detaches: the console ends, its terminal given back, the door
  // and the caller go on as before.
  TypeOnConsole(c, kDetach);
  EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
  EXPECT_TRUE(Has(c.screen, "detached from node 1")) << c.screen;
  ExpectTerminalGivenBack(c);

  // A console ended by a signal gives its terminal back too.
  ConsoleClient killed = h.Attach();
  Reaper killedReaper{killed.pid};
  ASSERT_TRUE(WaitForConsole(killed, kPromptOnScreen));
  kill(killed.pid, SIGTERM);
  EXPECT_EQ(WaitForConsoleExit(killed), 128 + SIGTERM);
  ExpectTerminalGivenBack(killed);
  SendFromCaller(d, "\r");
  FinishEntry(d);
  EXPECT_TRUE(Has(h.File("dlroll.!sc"), "| Night Owl "));
  // Consoles coming and going put nothing into the caller's stream.
  EXPECT_TRUE(Has(d.caller, kNamePrompt + std::string("Night Owl\r\r\n"))) << d.caller;
  EXPECT_FALSE(FileThere(h.socket));
}

TEST(SysopConsole, ChatFromTheConsoleWithTheCallerOnStandardInputAndOutput) {
  ConsoleHome h;
  WriteFile(h.home.dir + "/chatstar.asc", "Sysop is here\r\n");
  // The caller on the door's standard input and output (fd:0), as most
  // Linux BBSes start a door: the sysop has no terminal but the console.
  DoorProcess d = StartDoorWithCallerOnStandardIo(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  ASSERT_TRUE(WaitForFile(d, h.socket));
  ConsoleClient c = h.Attach();
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, kPromptOnScreen)) << c.screen;

  TypeOnConsole(c, kF1);
  ASSERT_TRUE(WaitForCaller(d, "Sysop is here\r\n"));
  ASSERT_TRUE(WaitForConsole(c, "Sysop is here")) << testing::PrintToString(c.screen) << d.errors;
  EXPECT_TRUE(Has(ListNodes(h.runDir), "chat"));

  SendFromCaller(d, kDroppable + "hello sysop");
  ASSERT_TRUE(WaitForConsole(c, "hello sysop")) << c.screen;
  TypeOnConsole(c, "\rhi there");
  ASSERT_TRUE(WaitForCaller(d, "hello sysop\r\nhi there"));
  ASSERT_TRUE(WaitForConsole(c, "hi there"));

  TypeOnConsole(c, kF1);
  ASSERT_TRUE(WaitForCaller(d, "hi there \r\n\x1b[0m\r\n"));  // an empty end screen
  SendFromCaller(d, kDroppable + "Owl\r");
  FinishEntry(d);
  EXPECT_TRUE(Has(h.File("dlroll.!sc"), "| Owl "));
  // The door's end is shown, and ends the console with 0.
  EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
  EXPECT_TRUE(Has(c.screen, "node 1 ended, exit code 0")) << c.screen;
}

// A paste on the console longer than the keyboard buffer holds: every key
// reaches the chat, in order, as a paste at the local keyboard would.
// Bytes that make no key hold nothing up.
TEST(SysopConsole, LongPasteOnTheConsoleReachesTheChatWhole) {
  ConsoleHome h;
  WriteFile(h.home.dir + "/chatstar.asc", "Sysop is here\r\n");
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  ASSERT_TRUE(WaitForFile(d, h.socket));
  ConsoleClient c = h.Attach(false);
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, kPromptOnScreen)) << c.screen;
  TypeOnConsole(c, kF1);
  ASSERT_TRUE(WaitForCaller(d, "Sysop is here\r\n"));

  std::string paste;
  for (int i = 0; i < 600; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "w%04d ", i);
    paste += word;
  }
  TypeOnConsole(c, paste + "\r");
  ASSERT_TRUE(WaitForCaller(d, "w0599 \r\n", 20000)) << d.caller.size();
  size_t at = 0;
  for (int i = 0; i < 600; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "w%04d", i);
    at = d.caller.find(word, at);
    ASSERT_NE(at, std::string::npos) << "lost from " << word;
  }
  // Text that makes no key at all (characters CP437 lacks are dropped)
  // holds up nothing typed after it.
  std::string noKeys;
  for (int i = 0; i < 1000; ++i) noKeys += "\xe4\xb8\xad";
  TypeOnConsole(c, noKeys + "after\r");
  ASSERT_TRUE(WaitForCaller(d, "w0599 \r\nafter\r\n")) << d.caller.substr(d.caller.size() - 200);
  TypeOnConsole(c, kF1);
  ASSERT_TRUE(WaitForCaller(d, "after\r\n \r\n\x1b[0m\r\n"));  // the chat's end
  SendFromCaller(d, kDroppable + "Owl\r");
  FinishEntry(d);
}

// F5 from a console: the shell runs on a pseudo-terminal drawn into the
// screen; a console that leaves leaves it running, one that attaches then
// sees it and types into it.
TEST(SysopConsole, ShellFromTheConsoleSurvivesTheConsoleLeaving) {
  ConsoleHome h;
  std::string shell = h.home.dir + "/shell.sh", record = h.home.dir + "/record.txt";
  WriteFile(shell, "#!/bin/sh\necho \"shell says hello\"\nread -r typed\n"
                   "echo \"read:$typed\" > '" + record + "'\necho bye\n");
  chmod(shell.c_str(), 0755);
  h.launch.env["COMSPEC"] = shell;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  ASSERT_TRUE(WaitForFile(d, h.socket));
  ConsoleClient first = h.Attach();
  Reaper firstReaper{first.pid};
  ASSERT_TRUE(WaitForConsole(first, kPromptOnScreen));

  TypeOnConsole(first, kF5);
  ASSERT_TRUE(WaitForConsole(first, "shell says hello")) << first.screen;
  EXPECT_TRUE(Has(ListNodes(h.runDir), "program"));
  TypeOnConsole(first, kDetach);
  EXPECT_EQ(WaitForConsoleExit(first), 0);

  ConsoleClient second = h.Attach(false);  // keys from a pipe this time
  Reaper secondReaper{second.pid};
  ASSERT_TRUE(WaitForConsole(second, "shell says hello")) << second.screen;
  TypeOnConsole(second, "typed at the console\r");
  for (int i = 0; i < 250 && !Has(ReadFile(record), "read:"); ++i)
    WaitForCaller(d, "\x01 never sent", 20);
  EXPECT_EQ(ReadFile(record), "read:typed at the console\n");
  ASSERT_TRUE(WaitForConsole(second, "bye"));

  SendFromCaller(d, "Owl\r");
  FinishEntry(d);
  EXPECT_TRUE(Has(d.caller, "Wait Please....Sysop jumped to DOS....."));
  EXPECT_FALSE(Has(d.caller, "shell says hello"));
  EXPECT_EQ(WaitForConsoleExit(second), 0);
  EXPECT_TRUE(Has(second.screen, "node 1 ended, exit code 0")) << second.screen;
}

TEST(SysopConsole, TwoConsolesSeeTheSameScreenAndTheListingShowsTheNode) {
  ConsoleHome h;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  ASSERT_TRUE(WaitForFile(d, h.socket));
  ConsoleClient first = h.Attach();
  Reaper firstReaper{first.pid};
  ASSERT_TRUE(WaitForConsole(first, kPromptOnScreen));
  SendFromCaller(d, "Night");
  ASSERT_TRUE(WaitForConsole(first, "Night"));

  // The second comes later: its whole screen has what the first saw.
  ConsoleClient second = h.Attach(false);
  Reaper secondReaper{second.pid};
  ASSERT_TRUE(WaitForConsole(second, kPromptOnScreen));
  ASSERT_TRUE(WaitForConsole(second, "Night"));
  SendFromCaller(d, "Owl");
  ASSERT_TRUE(WaitForConsole(first, "Owl"));
  ASSERT_TRUE(WaitForConsole(second, "Owl"));

  std::string listing = ListNodes(h.runDir);
  EXPECT_TRUE(Has(listing, "NODE")) << listing;
  EXPECT_TRUE(Has(listing, "1      " + std::to_string(d.pid))) << listing;
  EXPECT_TRUE(Has(listing, "JOHN DOE")) << listing;
  EXPECT_TRUE(Has(listing, "45  field")) << listing;

  SendFromCaller(d, "\r");
  FinishEntry(d);
  for (ConsoleClient* c : {&first, &second}) {
    EXPECT_EQ(WaitForConsoleExit(*c), 0) << c->errors;
    EXPECT_TRUE(Has(c->screen, "node 1 ended, exit code 0")) << c->screen;
  }
  EXPECT_TRUE(Has(ListNodes(h.runDir), "No node is running"));
}

// A console that stops reading while a program floods the screen is cut
// back, never holds the door up, and gets the whole screen again once it
// reads.
TEST(SysopConsole, ConsoleThatStopsReadingIsDrawnWholeWhenItReadsAgain) {
  ConsoleHome h;
  std::string shell = h.home.dir + "/flood.sh";
  WriteFile(shell, "#!/bin/sh\nseq 1 200000 | sed 's/$/ of the flood, row by row/'\necho flood done\n");
  chmod(shell.c_str(), 0755);
  h.launch.env["COMSPEC"] = shell;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  ASSERT_TRUE(WaitForFile(d, h.socket));
  ConsoleClient stuck = h.Attach(false);  // its output is not read meanwhile
  Reaper stuckReaper{stuck.pid};
  ASSERT_TRUE(WaitForConsole(stuck, kPromptOnScreen));

  SendFromKeyboard(d, kF5);
  ASSERT_TRUE(WaitForCaller(d, "Wait Please....Sysop jumped to DOS.....\r\n"));
  SendFromCaller(d, "Owl\r");  // taken once the program has ended
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt, 60000)) << "the flood held the door up";
  EXPECT_TRUE(WaitForConsole(stuck, "flood done", 20000))
      << testing::PrintToString(stuck.screen.substr(stuck.screen.size() > 3000 ? stuck.screen.size() - 3000 : 0)) << stuck.errors << d.errors;
  size_t first = stuck.screen.find("\x1b[2J");
  EXPECT_NE(stuck.screen.find("\x1b[2J", first + 1), std::string::npos)
      << "no whole screen after the drop";
  FinishEntry(d);
  EXPECT_EQ(WaitForConsoleExit(stuck), 0);
  EXPECT_TRUE(Has(stuck.screen, "node 1 ended, exit code 0"));
}

TEST(SysopConsole, PeerOfAnotherUserIsRefusedAndTheDoorGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  ConsoleHome h;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  ASSERT_TRUE(WaitForFile(d, h.socket));
  // As nobody, but allowed past the file modes.
  const std::vector<std::string> asNobody = {
      "setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
      "--inh-caps", "+dac_override", "--ambient-caps", "+dac_override"};
  // dialroll-console itself uses no directory of another user.
  ConsoleRun run;
  run.args = {"1"};
  run.runDir = h.runDir;
  run.onTerminal = false;
  run.wrapper = asNobody;
  ConsoleClient c = StartConsole(run);
  Reaper console{c.pid};
  int code = WaitForConsoleExit(c);
  if (c.errors.rfind("setpriv:", 0) == 0)
    GTEST_SKIP() << "setpriv can't run a client as nobody here: " << c.errors;
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(Has(c.errors, "console directory belongs to another user: " + h.runDir))
      << c.errors;
  EXPECT_EQ(c.screen, "");
  // Any other client of nobody's is closed by the door before a byte.
  std::string command;
  for (const std::string& word : asNobody) command += word + " ";
  command += "socat -u UNIX-CONNECT:'" + h.socket + "' STDOUT 2>&1";
  FILE* client = popen(command.c_str(), "r");
  ASSERT_NE(client, nullptr);
  std::string got;
  char bytes[256];
  for (size_t n; (n = fread(bytes, 1, sizeof bytes, client)) > 0;) got.append(bytes, n);
  pclose(client);
  EXPECT_EQ(got, "");  // not a byte of the screen

  SendFromCaller(d, "Owl\r");
  FinishEntry(d);
  EXPECT_TRUE(Has(d.errors, "refused a console of another user")) << d.errors;
}

TEST(SysopConsole, NodeThatIsNotThereIsAClearFailure) {
  ConsoleHome h;
  mkdir(h.runDir.c_str(), 0700);
  ConsoleClient c = h.Attach(false);
  EXPECT_EQ(WaitForConsoleExit(c), 1);
  EXPECT_TRUE(Has(c.errors, "node 1 is not running")) << c.errors;
  EXPECT_TRUE(Has(ListNodes(h.runDir), "No node is running"));
}

// A socket file that no door listens on: what a door that died leaves.
void LeaveStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  close(fd);
}

// What a test puts into /tmp/dialroll-<uid> and a runtime directory of its
// own, taken away however it ends.
struct SharedRunDirs {
  std::string tmpRun = "/tmp/dialroll-" + std::to_string(geteuid());
  bool tmpRunWasThere = FileThere(tmpRun);
  ScratchHome runtimeDir{"dialroll_runtime_"};  // mode 0700, as mkdtemp makes it
  std::string runtime = runtimeDir.dir();
  SharedRunDirs() {
    if (runtime.empty()) std::abort();
  }
  ~SharedRunDirs() {
    if (!tmpRunWasThere) rmdir(tmpRun.c_str());  // only when empty: other doors' stay
  }
};

// A door that a BBS or a service starts has no XDG_RUNTIME_DIR, and offers
// its socket in /tmp/dialroll-<uid>; the sysop's login shell has one. The
// console finds the door all the same, past a stale socket of the same node
// in the runtime directory, and lists it once.
TEST(SysopConsole, ConsoleWithARuntimeDirectoryFindsADoorStartedWithout) {
  SharedRunDirs dirs;
  struct stat st;
  if (lstat(dirs.tmpRun.c_str(), &st) == 0 &&
      (st.st_uid != geteuid() || (st.st_mode & 077) != 0 || !S_ISDIR(st.st_mode)))
    GTEST_SKIP() << dirs.tmpRun << " is there and is no private directory of this user";
  const std::string node = std::to_string(getpid());  // apart from other test runs
  const std::string socketPath = dirs.tmpRun + "/node" + node + ".sock";
  const std::string runtimeRun = dirs.runtime + "/dialroll";
  ASSERT_EQ(mkdir(runtimeRun.c_str(), 0700), 0);
  LeaveStaleSocket(runtimeRun + "/node" + node + ".sock");

  ConsoleHome h;
  WriteFile(h.home.dir + "/pcedoor.da" + node, h.File("pcedoor.da1"));
  h.launch.args = {node};
  // Neither variable in the door's environment.
  h.launch.runThrough = {"/usr/bin/env", "-u", "DIALROLL_RUN_DIR"};
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  ASSERT_TRUE(WaitForFile(d, socketPath)) << d.errors;

  ConsoleRun run;
  run.runDirSet = false;
  run.env = {"XDG_RUNTIME_DIR=" + dirs.runtime};
  std::string listing = ListNodes(run);
  const std::string rowStart =
      node + std::string(node.size() < 6 ? 6 - node.size() : 0, ' ') + " " + std::to_string(d.pid);
  size_t row = listing.find(rowStart);
  EXPECT_NE(row, std::string::npos) << listing;
  EXPECT_EQ(listing.find(rowStart, row + 1), std::string::npos)
      << "listed twice: " << listing;

  run.args = {node};
  run.onTerminal = false;
  ConsoleClient c = StartConsole(run);
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, kPromptOnScreen)) << c.screen << c.errors;
  TypeOnConsole(c, "Owl");
  ASSERT_TRUE(WaitForCaller(d, "Owl"));
  CloseConsoleKeys(c);
  EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
  EXPECT_TRUE(Has(c.screen, "detached from node " + node)) << c.screen;
  // A runtime directory others may change is skipped, and said so.
  chmod(runtimeRun.c_str(), 0777);
  listing = ListNodes(run);
  EXPECT_TRUE(Has(listing, "console directory is open to other users: " + runtimeRun)) << listing;
  EXPECT_TRUE(Has(listing, rowStart)) << listing;
  chmod(runtimeRun.c_str(), 0700);

  SendFromCaller(d, "\r");
  FinishEntry(d);
  EXPECT_FALSE(FileThere(socketPath));
  // With the door gone, the sysop is told where the console looked.
  ConsoleClient late = StartConsole(run);
  Reaper lateReaper{late.pid};
  EXPECT_EQ(WaitForConsoleExit(late), 1);
  // (root's console then goes on with every other user's directories)
  EXPECT_TRUE(Has(late.errors, "node " + node + " is not running (its door left " + runtimeRun +
                                   "/node" + node + ".sock behind; no " + socketPath))
      << late.errors;
  // Other tests' doors may be live meanwhile in the shared directories (and,
  // for root, in every user's): then the listing shows them, never this one.
  const std::string after = ListNodes(run);
  EXPECT_EQ(after.find(rowStart), std::string::npos) << after;
  if (Has(after, "No node is running")) {
    EXPECT_TRUE(Has(after, "No node is running (looked in " + runtimeRun + " and ")) << after;
  }
}

// A door serves 16 consoles; the next one is told so, and the door goes on.
TEST(SysopConsole, ConsoleBeyondTheLastSlotIsToldTheDoorIsFull) {
  ConsoleHome h;
  DoorProcess d = StartDoor(h.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
  ASSERT_TRUE(WaitForFile(d, h.socket));
  std::vector<int> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(ConnectUnix(h.socket));
    ASSERT_GE(held.back(), 0);
    char first = 0;  // the listing's first byte: the door has let it in
    ASSERT_EQ(read(held.back(), &first, 1), 1);
    ASSERT_EQ(first, 'L');
  }
  ConsoleClient extra = h.Attach(false);
  EXPECT_EQ(WaitForConsoleExit(extra), 1);
  EXPECT_TRUE(Has(extra.errors, "node 1 serves as many consoles as it can")) << extra.errors;
  for (int fd : held) close(fd);
  SendFromCaller(d, "A\rB\rC\r");
  EXPECT_EQ(WaitForExit(d), 0);
}

// However the door ends, its socket is gone afterwards.
TEST(SysopConsole, SocketIsRemovedHoweverTheDoorEnds) {
  struct Ending {
    const char* how;
    void (*end)(DoorProcess&, ConsoleHome&);
    int exitCode;  // -2: any error stop
  } endings[] = {
      {"entry added", [](DoorProcess& d, ConsoleHome&) { SendFromCaller(d, "A\rB\rC\r"); }, 0},
      {"caller aborts", [](DoorProcess& d, ConsoleHome&) { SendFromCaller(d, "\r"); }, 1},
      {"error stop",
       [](DoorProcess& d, ConsoleHome& h) {
         std::system(("rm -rf '" + h.home.textDir + "'").c_str());
         SendFromCaller(d, "A\rB\rC\r");
       },
       -2},
      {"carrier lost", [](DoorProcess& d, ConsoleHome&) { HangUp(d); }, 1},
      {"SIGHUP", [](DoorProcess& d, ConsoleHome&) { kill(d.pid, SIGHUP); }, 1},
      {"SIGTERM", [](DoorProcess& d, ConsoleHome&) { kill(d.pid, SIGTERM); }, 1},
      {"crash", [](DoorProcess& d, ConsoleHome&) { kill(d.pid, SIGSEGV); }, 128 + SIGSEGV},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.how);
    ConsoleHome h;
    DoorProcess d = StartDoor(h.launch);
    Reaper door{d.pid};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    ASSERT_TRUE(WaitForFile(d, h.socket));
    e.end(d, h);
    int code = WaitForExit(d);
    if (e.exitCode == -2) {
      EXPECT_GT(code, 1);
      EXPECT_LT(code, 128);
    } else {
      EXPECT_EQ(code, e.exitCode) << d.errors;
    }
    EXPECT_FALSE(FileThere(h.socket));
  }
}

TEST(SysopConsole, SocketRulesOnTheRealDoor) {
  // DIALROLL_CONSOLE=off: no socket, and nothing said about it.
  {
    ConsoleHome h;
    h.launch.env["DIALROLL_CONSOLE"] = "off";
    DoorProcess d = StartDoor(h.launch);
    Reaper door{d.pid};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    SendFromCaller(d, "A\rB\rC\r");
    EXPECT_EQ(WaitForExit(d), 0);
    EXPECT_FALSE(FileThere(h.runDir));
    EXPECT_EQ(d.errors, "");
  }
  // A directory others may enter is refused; the door runs on without.
  {
    ConsoleHome h;
    mkdir(h.runDir.c_str(), 0755);
    chmod(h.runDir.c_str(), 0755);
    DoorProcess d = StartDoor(h.launch);
    Reaper door{d.pid};
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
    SendFromCaller(d, "A\rB\rC\r");
    EXPECT_EQ(WaitForExit(d), 0);
    EXPECT_FALSE(FileThere(h.socket));
    EXPECT_TRUE(Has(d.errors, "group or others may use it")) << d.errors;
  }
  // A second door on the same node leaves the live one's socket alone.
  {
    ConsoleHome h;
    DoorProcess first = StartDoor(h.launch);
    Reaper firstReaper{first.pid};
    ASSERT_TRUE(WaitForCaller(first, kNamePrompt));
    ASSERT_TRUE(WaitForFile(first, h.socket));
    DoorProcess second = StartDoor(h.launch);
    Reaper secondReaper{second.pid};
    ASSERT_TRUE(WaitForCaller(second, kNamePrompt));
    SendFromCaller(second, "A\rB\rC\r");
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_TRUE(Has(second.errors, "another door offers")) << second.errors;
    EXPECT_TRUE(Has(ListNodes(h.runDir), std::to_string(first.pid)));
    SendFromCaller(first, "A\rB\rC\r");
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_FALSE(FileThere(h.socket));
  }
}

}  // namespace
