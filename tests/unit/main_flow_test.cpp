// The whole flow over the fake devices and real files on drive T:.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <map>
#include <set>

#include "adder/list_store.h"
#include "adder/main_flow.h"
#include "door/sysop_keys.h"
#include "unit/door_fixture.h"

namespace {

// The caller's output is compared byte by byte, so these constants hold the colour codes and line
// ends exactly as sent. The first line of text comes from the ANSI frame's own header, so a
// changed header moves the screens and this greeting together.
const std::string kGreeting =
    "\x1b[0m\r\n\x1b[0m\r\n" + std::string(kAnsiFrame.header[0]) + "\r\n" +
    "\x1b[0m\x1b[40m\x1b[37m" + std::string(79, '=') + "\r\n";
const std::string kNamePrompt =
    "\x1b[0m\x1b[40m\x1b[36mENTER BBS NAME (MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
const std::string kNumberPrompt =
    "\x1b[0m\x1b[40m\x1b[36mENTER BBS NUMBER (MAX 22 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
const std::string kGroupPrompt =
    "\x1b[0m\x1b[40m\x1b[36mENTER GROUP/LOCATION (MAX 23 CHARS) : "
    "\x1b[0m\x1b[40m\x1b[37m";
const std::string kUpdating =
    "\x1b[1m\x1b[40m\x1b[30mUpdating LOGOFF files please wait.. ";
const std::string kAbort = " \r\n\x1b[0m\x1b[40m\x1b[31mABORTED BY USER\r\n";

// 79 characters: a bar and blank before each field, fields of 27, 22 and 23, and the closing bar
// (2+27+2+22+2+23+1).
const std::string kPlainRow =
    "| Night Owl                  | 555-0100              | Hamburg                |";
// The plain row with eight colour sequences added: one of 4 bytes and seven of 5 bring its 79
// characters to 118 bytes.
const std::string kAnsiRow =
    "\x1b[1m\x1b[34m| \x1b[35mNight Owl                  \x1b[34m| \x1b[32m555-0100"
    "              \x1b[34m| \x1b[35mHamburg                \x1b[34m|";

// Ends each line with CR LF, the last one too, so results can be joined without a separator.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view l : lines) (text += l) += "\r\n";
  return text;
}

// The expected bytes of a whole logoff screen: four header lines, the old list, the new row, then
// the two closing lines. The list is put in as it stands, so it must bring its own line ends; an
// empty string means no earlier rows.
std::string Screen(const ScreenFrame& f, const std::string& list,
                   const std::string& row) {
  return Lines({f.header[0], f.header[1], f.header[2], f.header[3]}) + list +
         Lines({row, f.bottom, f.last});
}

class MainFlowTest : public DoorFixture {
 protected:
  // Tests with a table of cases call TearDown and SetUp themselves between cases, so whatever a
  // case relies on has to be made here and not in a constructor.
  void SetUp() override {
    DoorFixture::SetUp();
    MakeDir("text");
    PutFile("express.cf0", ConfigBytes("T:\\text\\"));
    CallerRecord caller;
    caller.baud = 2400;
    PutCaller(caller);
  }

  // Runs the door with one argument, the suffix of its information file: "1" reads pcedoor.da1,
  // "9" looks for PCEDOOR.DA9. The program name and argument are static arrays because the lambda
  // captures nothing and argv needs writable strings; the argument keeps at most 15 characters.
  int Run(const char* suffix = "1") {
    static char program[] = "dialroll";
    static char argument[16];
    std::snprintf(argument, sizeof argument, "%s", suffix);
    static char* argv[] = {program, argument, nullptr};
    return FakeRun([] { RunAdder(2, argv); });
  }

  // All input is queued before the door starts, so the text must hold the answers to every prompt
  // in order, each ended by a CR.
  int RunTyping(const std::string& typed) {
    TypeOnLine(typed);
    return Run();
  }
};

TEST_F(MainFlowTest, AddsTheEntryToBothListsAndScreens) {
  ASSERT_EQ(RunTyping("Night Owl\r555-0100\rHamburg\r"), 0);
  // Each answer is echoed and followed by CR CR LF before the next prompt. After the last one a
  // blank and a line end come before the updating message, which is the last thing the caller
  // gets.
  EXPECT_EQ(gFake.lineOutput,
            kGreeting + kNamePrompt + "Night Owl\r\r\n" + kNumberPrompt +
                "555-0100\r\r\n" + kGroupPrompt + "Hamburg\r\r\n" + " \r\n" +
                kUpdating);
  EXPECT_TRUE(gFake.lineOpened);
  EXPECT_EQ(gFake.openedPort, 0);
  // Both lists were empty, so each now holds just the new row, and the screens below show no
  // earlier rows.
  EXPECT_EQ(FileBytes("dlroll.!sc"), kPlainRow + "\r\n");
  EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiRow + "\r\n");
  EXPECT_EQ(FileBytes("text/logoff.asc"), Screen(kPlainFrame, "", kPlainRow));
  EXPECT_EQ(FileBytes("text/logoff.ans"), Screen(kAnsiFrame, "", kAnsiRow));
  // The exact directory listing also proves that no temporary file stays beside the screens.
  EXPECT_EQ(Entries("text"), (std::vector<std::string>{"logoff.ans", "logoff.asc"}));
}

TEST_F(MainFlowTest, NewRowStandsLastUnderTheListAsItWas) {
  std::string longLine(300, 'L');
  // Three kinds of line in one list: a plain one, one of 300 characters and a last one without a
  // line end.
  PutFile("dlroll.!sc", "first\r\n" + longLine + "\r\nlast-no-end");
  PutFile("dlroll.!ns", "ansi\r\n");
  ASSERT_EQ(RunTyping("Night Owl\r555-0100\rHamburg\r"), 0);
  // On the screen a line is cut to 255 characters and the unended last line gets its CR LF. The
  // list file itself keeps all 300 characters.
  EXPECT_EQ(FileBytes("text/logoff.asc"),
            Screen(kPlainFrame,
                   Lines({"first", std::string(255, 'L'), "last-no-end"}),
                   kPlainRow));
  // The row joins a last line that had no line end.
  EXPECT_EQ(FileBytes("dlroll.!sc"),
            "first\r\n" + longLine + "\r\nlast-no-end" + kPlainRow + "\r\n");
  EXPECT_EQ(FileBytes("dlroll.!ns"), "ansi\r\n" + kAnsiRow + "\r\n");
}

TEST_F(MainFlowTest, CtrlZHidesWhatFollowsAndATrailingOneIsCut) {
  // Here the Ctrl-Z stands 9 bytes before the end, so the new row is written over it and the
  // hidden line is gone.
  PutFile("dlroll.!sc", "one\r\n\x1a" "hidden\r\n");
  // Here 203 bytes stand from the Ctrl-Z to the end, too many for it to count as a trailing one.
  // The screen still stops at it, but the list keeps every byte and the row goes to the very end.
  std::string early = "early\r\n\x1a" + std::string(200, 'x') + "\r\n";
  PutFile("dlroll.!ns", early);
  ASSERT_EQ(RunTyping("Night Owl\r555-0100\rHamburg\r"), 0);
  EXPECT_EQ(FileBytes("text/logoff.asc"), Screen(kPlainFrame, "one\r\n", kPlainRow));
  EXPECT_EQ(FileBytes("dlroll.!sc"), "one\r\n" + kPlainRow + "\r\n");
  EXPECT_EQ(FileBytes("text/logoff.ans"), Screen(kAnsiFrame, "early\r\n", kAnsiRow));
  EXPECT_EQ(FileBytes("dlroll.!ns"), early + kAnsiRow + "\r\n");
}

// A tail behind a Ctrl-Z longer than the row: the row goes over it and the
// list ends right behind the row; no record of the append is left.
TEST_F(MainFlowTest, RowOverALongCtrlZTailEndsTheList) {
  // The tails are 121 and 127 bytes with their Ctrl-Z, while the rows with line ends are 81 and
  // 120. Writing the row alone would leave old bytes behind it, so the file must also be
  // shortened.
  PutFile("dlroll.!sc", "one\r\n\x1a" + std::string(120, 'h'));
  PutFile("dlroll.!ns", "ansi\r\n\x1a" + std::string(126, 'h'));
  ASSERT_EQ(RunTyping("Night Owl\r555-0100\rHamburg\r"), 0);
  EXPECT_EQ(FileBytes("dlroll.!sc"), "one\r\n" + kPlainRow + "\r\n");
  EXPECT_EQ(FileBytes("dlroll.!ns"), "ansi\r\n" + kAnsiRow + "\r\n");
  // Of the door's helper files just the lock stays in the home; a leftover dlroll.jnl would show
  // up here.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dlroll.!ns", "dlroll.!sc", "dlroll.lck",
                                                 "express.cf0", "pcedoor.da1", "text"}));
  // The lock is made for the door's user alone. A lock file that others may read is refused with
  // error 5 in the failure table below.
  EXPECT_EQ(Mode("dlroll.lck"), 0600u);
}

TEST_F(MainFlowTest, EmptyGroupAndFullLengthFields) {
  std::string name(27, 'N'), number(22, '9'), group(23, 'G');
  ASSERT_EQ(RunTyping(name + "x\r" + number + "x\r" + group + "x\r"), 0);
  std::string row = "| " + name + "| " + number + "| " + group + "|";
  EXPECT_EQ(row.size(), 79u);
  EXPECT_EQ(FileBytes("dlroll.!sc"), row + "\r\n");
  EXPECT_EQ(FileBytes("dlroll.!ns").size(), 118u + 2);

  FakeReset();
  env_.Set("PCEXPRESS", "T:\\");
  CallerRecord caller;
  PutCaller(caller);  // a local caller now
  TypeOnKeyboard("A\rB\r\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes("dlroll.!sc"),
            row + "\r\n| A" + std::string(26, ' ') + "| B" + std::string(21, ' ') +
                "| " + std::string(23, ' ') + "|\r\n");
}

TEST_F(MainFlowTest, EmptyNameOrNumberAborts) {
  // One case stops at the name, the other at the number. The caller sees the prompts up to the
  // empty answer, then the abort message, and the exit code is 1.
  struct Case {
    std::string typed;
    std::string caller;
  } cases[] = {
      {"\r", kGreeting + kNamePrompt + "\r\r\n" + kAbort},
      {"Owl\r\r", kGreeting + kNamePrompt + "Owl\r\r\n" + kNumberPrompt +
                      "\r\r\n" + kAbort},
  };
  for (const Case& c : cases) {
    FakeReset();
    EXPECT_EQ(RunTyping(c.typed), 1);
    EXPECT_EQ(gFake.lineOutput, c.caller);
    // The lists are created before the questions are asked, so an abort leaves an empty file, and
    // the second case starts from the same state as the first.
    EXPECT_EQ(FileBytes("dlroll.!sc"), "");  // created empty, nothing more
    EXPECT_EQ(Entries("text"), std::vector<std::string>{});
  }
}

// An abort is named in the sysop's log, with its node and the field.
TEST_F(MainFlowTest, AbortIsNamedInTheLog) {
  EXPECT_EQ(RunTyping("Owl\r\r"), 1);
  EXPECT_EQ(gFake.diagnostics, "node 1: the caller aborted (an empty BBS number)\n");
}

// The idle limit's bell goes out alone, at whatever point of the entry;
// its end sends the end line, names the node in the log and ends as a lost
// carrier does, the carrier line on the local screen alone: exit code 1,
// no list or screen changed.
TEST_F(MainFlowTest, IdleEndEndsAsALostCarrierAfterItsLine) {
  PutFile("dlroll.!sc", "");
  PutFile("dlroll.!ns", "");
  gFake.idleMinutes = 5;
  // The poll that takes the first key rings the bell (before its echo),
  // the next takes the second key, the third ends the call.
  gFake.idleSteps = {IdleStep::Bell, IdleStep::None, IdleStep::End};
  EXPECT_EQ(RunTyping("Ow"), 1);
  const std::string end =
      "\r\n\x1b[0m\x1b[40m\x1b[31mNO KEY PRESSED FOR 5 MINUTES, CALL ENDED\r\n";
  EXPECT_EQ(gFake.lineOutput, kGreeting + kNamePrompt + "\aOw" + end);
  EXPECT_TRUE(gFake.local.ends_with("Ow" + end + "Carrier lost, Returning to board....\r\n"))
      << gFake.local;
  EXPECT_EQ(gFake.diagnostics,
            "node 1: no key pressed for 5 minutes (DIALROLL_IDLE_MINUTES): the call ended\n");
  EXPECT_EQ(FileBytes("dlroll.!sc"), "");
  EXPECT_EQ(Entries("text"), std::vector<std::string>{});
}

// Every lost call says why: the caller, a hang-up signal, or the end of a
// local call's keyboard.
TEST_F(MainFlowTest, LostCallIsNamedInTheLogWithItsCause) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* logged;
  } cases[] = {
      {"carrier", [] { gFake.carrierDropsWhenInputEnds = true; },
       "node 1: the caller hung up (carrier lost)\n"},
      {"signal",
       [] {
         gFake.hangupSignalled = true;
         gFake.hangupSignalName = "SIGHUP";
       },
       "node 1: SIGHUP came: the call counts as lost\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReset();
    c.arrange();
    EXPECT_EQ(RunTyping("Ow"), 1);
    EXPECT_EQ(gFake.diagnostics, c.logged);
  }
}

// Nobody sits at a socket: without the door information, no local call.
// Nothing goes to the console or the line, and nothing is written, not
// even the lists that a local call would make first.
TEST_F(MainFlowTest, MissingDoorInfoOnASocketMakesNoLocalCall) {
  gFake.consoleIsSocket = true;
  TypeOnKeyboard("A\rB\rC\r");
  EXPECT_EQ(Run("9"), 1);
  EXPECT_EQ(gFake.direct, "");
  EXPECT_EQ(gFake.local, "");
  EXPECT_EQ(gFake.lineOutput, "");
  EXPECT_FALSE(std::ifstream(Host("dlroll.!sc")).good());
  EXPECT_EQ(gFake.diagnostics,
            "no door information " + Host("pcedoor.da9") +
                " for node 9; the BBS writes it before each call, or dialroll-door32 does\n"
                "node 9: no local call: the door's standard input or output is a socket, "
                "where a network caller sits, not the sysop\n");
}

TEST_F(MainFlowTest, MissingEnvironmentTouchesNothing) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    FakeReset();
    env_.Put("PCEXPRESS", value);
    EXPECT_EQ(RunTyping("x\r"), 1);
    EXPECT_EQ(gFake.direct, "PcExpress environment not found!\r\n");
    EXPECT_EQ(gFake.lineOutput, "");
    EXPECT_FALSE(gFake.lineOpened);
    EXPECT_FALSE(std::ifstream(Host("dlroll.!sc")).good());
  }
}

TEST_F(MainFlowTest, EnvironmentMessageThatCannotBeWrittenStopsWith101) {
  env_.Unset("PCEXPRESS");
  gFake.directFails = true;
  EXPECT_EQ(Run(), 101);
}

TEST_F(MainFlowTest, MissingDoorInfoGoesOnAsALocalCall) {
  // No PCEDOOR.DA9 exists, so the door warns on the screen, takes its answers from the keyboard
  // and leaves the line closed. The entry is still added and the exit code is 0.
  TypeOnKeyboard("A\rB\rC\r");
  EXPECT_EQ(Run("9"), 0);
  EXPECT_EQ(gFake.direct,
            "\x1b[5m\x1b[1m\x1b[31mT:\\PCEDOOR.DA9 Not found!\x1b[0m\r\n");
  EXPECT_FALSE(gFake.lineOpened);
  EXPECT_EQ(gFake.lineOutput, "");
}

// Without the door information the keyboard may be the caller's: F5 and F6
// run nothing, and the sysop's log says so.
TEST_F(MainFlowTest, WithoutDoorInfoTheSysopProgramsAreRefused) {
  // The function keys stand in the queue ahead of the typed answers, so the door meets them at its
  // first prompt and must still take the answers afterwards.
  gFake.keys.push_back(ExtendedKey(kScanF5));
  gFake.keys.push_back(ExtendedKey(kScanF6));
  TypeOnKeyboard("A\rB\rC\r");
  EXPECT_EQ(Run("9"), 0);
  EXPECT_TRUE(gFake.programRuns.empty());
  EXPECT_NE(gFake.diagnostics.find("F5 refused: "), std::string::npos) << gFake.diagnostics;
  EXPECT_NE(gFake.diagnostics.find("F6 refused: "), std::string::npos) << gFake.diagnostics;
}

// An error stop: the message, the exit code, and a marker that names the
// operation. Gives the marker.
std::string StopMarker(const std::string& direct, int code) {
  // "Runtime error NNN at SSSS:OOOO.\r\n" at the very end.
  const std::string head = "Runtime error ";
  // 14 characters of head, 3 digits, 4 for " at ", 9 for the marker and 3 for the full stop with
  // CR LF: 33 in all.
  const size_t size = head.size() + 3 + 4 + 9 + 3;
  // The length is checked first because the subtraction below would wrap round on shorter text. A
  // malformed stop gives back the whole output as text, so a failed compare shows what was really
  // written.
  if (direct.size() < size) return "no stop in: " + direct;
  std::string stop = direct.substr(direct.size() - size);
  auto all = [&](size_t at, size_t n, const char* digits) {
    return stop.substr(at, n).find_first_not_of(digits) == std::string::npos;
  };
  const char* hex = "0123456789ABCDEF";
  // The error number starts at 14 and the marker at 21, counted from the start of the stop
  // message.
  size_t number = head.size(), marker = number + 3 + 4;
  if (!stop.starts_with(head) || !all(number, 3, "0123456789") ||
      stop.substr(number + 3, 4) != " at " || !all(marker, 4, hex) ||
      stop[marker + 4] != ':' || !all(marker + 5, 4, hex) ||
      !stop.ends_with(".\r\n"))
    return "no stop in: " + direct;
  // Reached only once the three characters are known to be digits, so stoi has a number to read:
  // "005" gives 5.
  EXPECT_EQ(std::stoi(stop.substr(number, 3)), code);
  return stop.substr(marker, 9);
}

TEST_F(MainFlowTest, FailedFileOperationsStopWithTheirErrorNumber) {
  const char* kNoFile = "No such file or directory";
  const char* kDenied = "Permission denied";
  const char* kNotPrivate =
      "not a private file of the nodes (a regular file of the door's user, root or the "
      "lists' owner, nothing for others)";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int code;
    bool callerGreeted;
    const char* operation;  // cases that fail at one operation share a marker
    const char* file;       // the host file the sysop's log names, in the home
    const char* reason;
  } cases[] = {
      {"home missing", [this] { env_.Set("PCEXPRESS", "T:\\nohome"); }, 3, false, "create plain list", "nohome/dlroll.!sc", kNoFile},
      {"plain list read-only",
       [this] { PutFile("dlroll.!sc", "", 0444); }, 5, false, "create plain list",
       "dlroll.!sc", kDenied},
      {"ANSI list read-only",
       [this] { PutFile("dlroll.!ns", "", 0444); }, 5, false, "create ANSI list",
       "dlroll.!ns", kDenied},
      {"config missing", [this] { unlink(Host("express.cf0").c_str()); }, 2, true, "open config",
       "express.cf0", kNoFile},
      {"config short",
       [this] { PutFile("express.cf0", ConfigBytes("T:\\text\\").substr(0, 10520)); },
       100, true, "read config", "express.cf0", "the file ends before the record does"},
      {"config read-only",
       [this] { chmod(Host("express.cf0").c_str(), 0444); }, 5, true, "open config",
       "express.cf0", kDenied},
      {"text directory missing",
       [this] { PutFile("express.cf0", ConfigBytes("T:\\gone\\")); }, 3, true, "create plain screen",
       "gone/logoff.asc", kNoFile},
      {"plain screen read-only",
       [this] { PutFile("text/logoff.asc", "old", 0444); }, 5, true, "create plain screen",
       "text/logoff.asc", kDenied},
      {"ANSI screen read-only",
       [this] { PutFile("text/LOGOFF.ANS", "old", 0444); }, 5, true, "create ANSI screen",
       "text/LOGOFF.ANS", kDenied},
      {"lock file others may read",
       [this] { PutFile("dlroll.lck", "", 0644); }, 5, true, "take the lock", "dlroll.lck",
       kNotPrivate},
      {"lock file a directory", [this] { MakeDir("dlroll.lck"); }, 5, true, "take the lock",
       "dlroll.lck", "Is a directory"},
      {"journal others may write",
       [this] { PutFile("dlroll.jnl", "", 0666); }, 5, true, "recover an append", "dlroll.jnl",
       kNotPrivate},
  };
  std::map<std::string, std::string> markerOf;  // operation -> marker
  std::set<std::string> markers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange();
    EXPECT_EQ(RunTyping("Owl\r555\rHH\r"), c.code);
    std::string marker = StopMarker(gFake.direct, c.code);
    auto [known, added] = markerOf.emplace(c.operation, marker);
    EXPECT_EQ(known->second, marker);
    if (added) {
      EXPECT_TRUE(markers.insert(marker).second) << marker;
    }
    EXPECT_EQ(gFake.lineOutput.find(kUpdating) != std::string::npos, c.callerGreeted);
    EXPECT_EQ(gFake.lineOutput.empty(), !c.callerGreeted);
    // The sysop's log: the file as found (LOGOFF.ANS in its own case), the
    // system's reason, the stop's own words.
    std::string number = std::to_string(c.code);
    number.insert(0, 3 - number.size(), '0');
    std::string logged = Host(c.file) + ": " + c.reason + " (Runtime error " + number +
                         " at " + marker + ")\n";
    EXPECT_TRUE(gFake.diagnostics.ends_with(logged)) << gFake.diagnostics << logged;
  }
}

// A row goes into both lists or into neither, and a screen changes only
// with them: a stop at any step leaves all four files as they were.
TEST_F(MainFlowTest, AStopInEitherPassChangesNoFile) {
  // The ANSI list hides most of its bytes behind a Ctrl-Z, so that its
  // screen is small and only its append meets the file size limit.
  const std::string hidden = "shown\r\n\x1a" + std::string(20000, 'h');
  // 40 lines of 120 bytes make 4800 bytes, more than the 4000 allowed in the last case, so the
  // ANSI screen can't be written in full.
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += std::string(118, 'a') + "\r\n";
  // With the hidden tail the ANSI list is 20008 bytes long. Under a limit of 20040 just 32 bytes
  // of the 120-byte row fit, so the append breaks off in the middle and has to be undone.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string ansiList;
    long fileSizeLimit;  // -1: none
    int code;
  } cases[] = {
      {"ANSI screen read-only",
       [this] { PutFile("text/LOGOFF.ANS", "old ansi", 0444); }, rows, -1, 5},
      {"ANSI screen a directory", [this] { MakeDir("text/logoff.ans"); }, rows,
       -1, 5},
      {"ANSI list's append cut short", [] {}, hidden, 20040, 101},
      {"ANSI screen too large", [] {}, rows, 4000, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    PutFile("dlroll.!sc", "plain\r\n");
    PutFile("dlroll.!ns", c.ansiList);
    PutFile("text/logoff.asc", "old plain", 0640);
    // Made beforehand, so that the directory listings before and after the run can be equal.
    PutFile("dlroll.lck", "", 0600);  // the nodes' lock stays, as it is
    c.arrange();
    // Taken after arrange, so the state to be kept includes the read-only screen or the directory
    // in its place.
    std::vector<std::string> home = Entries(), text = Entries("text");
    std::string ansiScreen = FileBytes("text/LOGOFF.ANS");
    // The run has its own process because a lowered hard limit and an ignored signal would
    // otherwise stay for the later tests. What the fakes record stays in the child, so only the
    // exit code and the files are checked here.
    int code = ExitCodeOfChild([&] {
      // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error, which
      // the door can answer by putting the files back.
      signal(SIGXFSZ, SIG_IGN);
      if (c.fileSizeLimit >= 0) {
        struct rlimit limit = {static_cast<rlim_t>(c.fileSizeLimit),
                               static_cast<rlim_t>(c.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      return RunTyping("Night Owl\r555-0100\rHamburg\r");
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(FileBytes("dlroll.!sc"), "plain\r\n");
    EXPECT_EQ(FileBytes("dlroll.!ns"), c.ansiList);
    EXPECT_EQ(FileBytes("text/logoff.asc"), "old plain");
    // The mode is checked too, since a screen replaced by a new file could have the old bytes but
    // other permissions.
    EXPECT_EQ(Mode("text/logoff.asc"), 0640u);
    EXPECT_EQ(FileBytes("text/LOGOFF.ANS"), ansiScreen);
    EXPECT_EQ(Entries(), home);
    EXPECT_EQ(Entries("text"), text);
  }
}

// Another node holds the nodes' lock (a descriptor of the test's own is
// another holder) while the door wants it.
class LockWaitTest : public MainFlowTest {
 protected:
  // The lock belongs to the open file description, not to the process, so it stands against the
  // door although both run in one process. The zeroed structure covers the whole file and leaves
  // l_pid at 0, as F_OFD_SETLK demands.
  void HoldLock() {
    PutFile("dlroll.lck", "", 0600);
    holder_ = open(Host("dlroll.lck").c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder_, F_OFD_SETLK, &lock), 0);
  }
  // Closing the only descriptor of the description drops the lock. The -1 makes a second call do
  // nothing, which matters because a case may let go before TearDown does.
  void ReleaseLock() {
    if (holder_ >= 0) close(holder_);
    holder_ = -1;
  }
  void TearDown() override {
    ReleaseLock();
    MainFlowTest::TearDown();
  }
  int holder_ = -1;
};

TEST_F(LockWaitTest, WaitEndsOnAHangUpAfterThirtySecondsOrWhenTheLockIsFree) {
  struct Case {
    const char* what;
    // The event comes inside the pause with this number; -1 never equals the count, so the door
    // waits its full time.
    int pausesBeforeEvent;  // -1: nothing happens
    enum class Event { Hangup, Release } event;
    int code;
    bool added;
  } cases[] = {
      {"gives up", -1, Case::Event::Release, 5, false},
      {"hang-up", 3, Case::Event::Hangup, 1, false},
      {"holder lets go", 40, Case::Event::Release, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    HoldLock();
    int flushesAtFirstPause = -1;
    // Each pause of the door is the test's chance to act as the other node. The first one also
    // notes how often output had been flushed by then.
    gFake.onPause = [&] {
      if (flushesAtFirstPause < 0) flushesAtFirstPause = gFake.flushes;
      if (gFake.pauses != c.pausesBeforeEvent) return;
      if (c.event == Case::Event::Hangup) gFake.hangupSignalled = true;
      else ReleaseLock();
    };
    // Forty pauses must still lie within the thirty seconds, or the last case would give up with 5
    // and not end with 0.
    EXPECT_EQ(RunTyping("Night Owl\r555-0100\rHamburg\r"), c.code);
    // What the caller was owed went out before the door began to wait.
    EXPECT_GT(flushesAtFirstPause, 0);
    EXPECT_NE(gFake.lineOutput.find(kUpdating), std::string::npos);
    EXPECT_EQ(FileBytes("dlroll.!sc").empty(), !c.added);
    EXPECT_EQ(FileBytes("dlroll.!ns").empty(), !c.added);
    EXPECT_EQ(Entries("text").empty(), !c.added);
    if (c.code == 5) {
      EXPECT_EQ(StopMarker(gFake.direct, 5), "0001:0130");
      // Measured on the fake clock: the door must wait the full thirty seconds and may overrun by
      // less than one.
      EXPECT_GE(gFake.monotonicMs, 30000);
      EXPECT_LT(gFake.monotonicMs, 30000 + 1000);
      EXPECT_EQ(gFake.diagnostics, Host("dlroll.lck") +
                                       ": another node has held the lock for 30 seconds"
                                       " (Runtime error 005 at 0001:0130)\n");
    }
    if (c.code == 1) {
      EXPECT_TRUE(gFake.lineOutput.ends_with(
          kUpdating + "Carrier lost, Returning to board....\r\n"));
      // The hang-up is noticed at the very pause in which it comes, with no further waiting.
      EXPECT_EQ(gFake.pauses, 3);
    }
  }
}

TEST_F(MainFlowTest, SameOperationGivesTheSameMarkerOnEveryRun) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    FakeReset();
    // Five bytes are far short of a config record, so each run stops with 100 at the same read.
    PutFile("express.cf0", "short");
    EXPECT_EQ(RunTyping("a\rb\rc\r"), 100);
    std::string marker = StopMarker(gFake.direct, 100);
    if (run == 0) first = marker; else EXPECT_EQ(marker, first);
  }
}

TEST_F(MainFlowTest, EmptyTextDirectoryPutsTheScreensInTheCurrentDirectory) {
  PutFile("express.cf0", ConfigBytes(""));
  // With an empty text directory the screen names are relative, so the test moves into the home
  // for the run. The exit code is kept and checked after moving back, so the later lookups don't
  // depend on where the door ran.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  int code = RunTyping("a\rb\rc\r");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::ifstream(Host("logoff.asc")).good());
  EXPECT_TRUE(std::ifstream(Host("logoff.ans")).good());
}

}  // namespace
