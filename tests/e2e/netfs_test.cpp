// One board on several machines: the home on a real GlusterFS volume,
// mounted with its FUSE client on two machines made of namespaces (each
// its own network, process ids and host name), and on sshfs, whose locks
// each machine keeps to itself. Needs root; skipped with the reason
// otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "e2e/list_tool.h"
#include "e2e/netfs_rig.h"

namespace {

const std::string kSetup = std::string(DIALROLL_BIN_DIR) + "/dialroll-setup";

// How long the FUSE client of GlusterFS keeps a name and its attributes
// (entry-timeout, attribute-timeout: 1 s), with a margin.
constexpr int kClientCacheMs = 1500;

#define NEEDS_RIG(rig) \
  if (!(rig).skip.empty()) GTEST_SKIP() << (rig).skip

// The board of a row: its first field, without the blanks after it.
std::string BoardOf(const std::string& plainRow) {
  std::string name = plainRow.substr(2, 27);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string Cat(const NetfsRig& rig, const std::string& machine, const std::string& path) {
  Ran cat = rig.Run(machine, "cat " + Quoted(path));
  return cat.code == 0 ? cat.out : "(can't read " + path + " on " + machine + ": " + cat.err + ")";
}

// The two lists as `machine` reads them, in step row by row (empty when
// they are, else what is wrong); `boards` gets the plain list's boards.
std::string OutOfStep(const NetfsRig& rig, const std::string& machine, const std::string& home,
                      std::vector<std::string>& boards) {
  std::vector<std::string> plain = ReaderRows(Cat(rig, machine, home + "/dlroll.!sc"));
  std::vector<std::string> ansi = ReaderRows(Cat(rig, machine, home + "/dlroll.!ns"));
  boards.clear();
  for (const std::string& row : plain) {
    if (row.size() != 79) return "a torn plain row: " + row;
    boards.push_back(BoardOf(row));
  }
  return RowsOutOfStep(plain, ansi);
}

std::map<std::string, int> Counts(const std::vector<std::string>& boards) {
  std::map<std::string, int> counts;
  for (const std::string& b : boards) ++counts[b];
  return counts;
}

// Waits up to `ms` for `text` in the file at `path` (on this side).
bool WaitForText(const std::string& path, const std::string& text, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Starts dialroll-setup --hold-lock on `machine` in the background; gives
// its process id there. What it says goes to `out`.
std::string StartHolding(const NetfsRig& rig, const std::string& machine,
                         const std::string& home, int seconds, const std::string& out) {
  Ran started = rig.Run(machine, Quoted(kSetup) + " --hold-lock " + std::to_string(seconds) +
                                     " " + Quoted(home) + " >" + Quoted(out) +
                                     " 2>&1 </dev/null & echo $!");
  std::string pid = started.out;
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return pid;
}

TEST(NetFs, TheLockOneMachineHoldsIsSeenOnTheOtherAndFreedByTheHoldersDeath) {
  NetfsRig rig;
  NEEDS_RIG(rig);
  std::string home = rig.Volume() + "/home", out = rig.dir + "/hold.out";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  // The mount table tells a file system that may share its locks: a note,
  // no warning.
  Ran setup = rig.Run("m2", Quoted(kSetup) + " " + Quoted(home) + " " + Quoted(home + "/text"));
  EXPECT_EQ(setup.code, 0) << setup.err;
  EXPECT_NE(setup.out.find("is on fuse.glusterfs"), std::string::npos) << setup.out;
  EXPECT_EQ(setup.err.find("not shared between machines"), std::string::npos) << setup.err;

  std::string pid = StartHolding(rig, "m1", home, 60, out);
  ASSERT_TRUE(WaitForText(out, "holding the nodes' lock " + home + "/dlroll.lck for 60 seconds",
                          10000))
      << ReadFile(out);
  Ran probe = rig.Run("m2", Quoted(kSetup) + " --probe-lock " + Quoted(home));
  EXPECT_EQ(probe.code, 0) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("is held by another node"), std::string::npos) << probe.out;

  // A holder killed on its machine: the other machine can take the lock at
  // once, and the probe there finds it free.
  auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.Run("m1", "kill -KILL " + pid).code, 0);
  Ran held = rig.Run("m2", Quoted(kSetup) + " --hold-lock 0 " + Quoted(home));
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_EQ(held.code, 0) << held.err;
  EXPECT_LT(seconds, 10.0) << "the dead holder's lock stayed";
  probe = rig.Run("m2", Quoted(kSetup) + " --probe-lock " + Quoted(home));
  EXPECT_EQ(probe.code, 1) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("is free"), std::string::npos) << probe.out;
}

TEST(NetFs, DoorsAtOnceOnTwoMachinesKeepEveryEntryOnceAndTheListsInStep) {
  constexpr int kDoorsEach = 8;
  NetfsRig rig;
  NEEDS_RIG(rig);
  std::string home = rig.Volume() + "/home";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  // Both machines start their doors at once; each door's board and exit
  // status go to a file of its machine.
  std::string both;
  for (std::string m : {"m1", "m2"}) {
    std::string doors;
    for (int i = 0; i < kDoorsEach; ++i) {
      std::string board = m + "-DOOR-" + std::to_string(i);
      doors += std::string("(") + DoorCommand(rig, m, home, board) + "; echo " + board + " $? >>" +
               Quoted(rig.dir + "/codes-" + m) + ") & ";
    }
    both += Quoted(std::string(DIALROLL_SOURCE_DIR) + "/scripts/netfs-rig.sh") + " run " +
            Quoted(rig.dir) + " " + m + " sh -c " + Quoted(doors + "wait") + " & ";
  }
  Ran ran = RunShellIn(rig.dir, both + "wait");
  ASSERT_EQ(ran.code, 0) << ran.err;
  std::string codes = ReadFile(rig.dir + "/codes-m1") + ReadFile(rig.dir + "/codes-m2");
  std::vector<std::string> expected;
  for (std::string m : {"m1", "m2"})
    for (int i = 0; i < kDoorsEach; ++i) {
      std::string board = m + "-DOOR-" + std::to_string(i);
      expected.push_back(board);
      EXPECT_NE(codes.find(board + " 0\n"), std::string::npos) << board << ":\n" << codes;
    }

  std::vector<std::string> boards, boardsOnM2;
  EXPECT_EQ(OutOfStep(rig, "m1", home, boards), "");
  EXPECT_EQ(OutOfStep(rig, "m2", home, boardsOnM2), "");
  EXPECT_EQ(boards, boardsOnM2) << "the machines read other lists";
  std::map<std::string, int> counts = Counts(boards);
  EXPECT_EQ(counts.size(), expected.size());
  for (const std::string& board : expected) EXPECT_EQ(counts[board], 1) << board;

  // The screens: the same bytes on both machines, the last one built
  // showing every row in the list's order. A machine that had the file open
  // or looked up before another replaced it sees the old one, or ESTALE,
  // until its FUSE client's entry and attribute caches time out (1 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(kClientCacheMs));
  for (const char* screen : {"/text/logoff.asc", "/text/logoff.ans"})
    EXPECT_EQ(Cat(rig, "m1", home + screen), Cat(rig, "m2", home + screen)) << screen;
  std::string screen = Cat(rig, "m2", home + "/text/logoff.asc");
  for (const std::string& board : expected)
    EXPECT_NE(screen.find("| " + board + " "), std::string::npos) << board;
}

TEST(NetFs, DoorsKilledOnOneMachineLeaveTheListsWholeForADoorOnTheOther) {
  constexpr int kKills = 24;
  NetfsRig rig;
  NEEDS_RIG(rig);
  std::string home = rig.Volume() + "/home";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  // How long one door takes here: the kills fall anywhere in such a run.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.Run("m1", DoorCommand(rig, "m1", home, "FIRST")).code, 0);
  int runMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
  std::mt19937 random(2612);
  int killed = 0;
  for (int i = 0; i < kKills; ++i) {
    int delayMs = static_cast<int>(random() % static_cast<unsigned>(runMs * 12 / 10 + 1));
    std::string board = "KILLED-" + std::to_string(i);
    char delay[32];
    std::snprintf(delay, sizeof delay, "%d.%03d", delayMs / 1000, delayMs % 1000);
    Ran kill = rig.Run("m1", std::string("(") + DoorCommand(rig, "m1", home, board) +
                                 ") & p=$!; sleep " + delay + "; kill -KILL $p; wait $p; echo $?");
    killed += kill.out.find("137") != std::string::npos;
    Ran next = rig.Run("m2", DoorCommand(rig, "m2", home, "NEXT-" + std::to_string(i)));
    ASSERT_EQ(next.code, 0) << "after the kill at " << delay << " s: " << next.err;
    std::vector<std::string> boards;
    // What the server holds beside what the machine reads, for a fault
    // of the client's caches.
    ASSERT_EQ(OutOfStep(rig, "m2", home, boards), "")
        << "after the kill at " << delay << " s; the brick holds:\n"
        << ReadFile(rig.dir + "/brick/home/dlroll.!sc") << ReadFile(rig.dir + "/brick/home/dlroll.!ns")
        << "\nm2 reads:\n" << Cat(rig, "m2", home + "/dlroll.!sc")
        << Cat(rig, "m2", home + "/dlroll.!ns") << rig.Run("m2", "ls -la " + Quoted(home)).out;
    std::map<std::string, int> counts = Counts(boards);
    EXPECT_LE(counts[board], 1) << board;
    for (int j = 0; j <= i; ++j) EXPECT_EQ(counts["NEXT-" + std::to_string(j)], 1) << j;
  }
  EXPECT_GT(killed, kKills / 4) << "few doors were killed before their end";
  // The other machine sees the same lists, once its client's caches of the
  // lists' attributes have timed out.
  std::this_thread::sleep_for(std::chrono::milliseconds(kClientCacheMs));
  std::vector<std::string> onM2, onM1;
  EXPECT_EQ(OutOfStep(rig, "m1", home, onM1), "");
  EXPECT_EQ(OutOfStep(rig, "m2", home, onM2), "");
  EXPECT_EQ(onM1, onM2);
  std::printf("killed %d of %d doors on one machine (a run: %d ms), each followed by a door "
              "on the other\n", killed, kKills, runMs);
}

TEST(NetFs, SetupWarnsForSshfsWhoseLocksTheOtherMachineDoesNotSee) {
  NetfsRig rig;
  NEEDS_RIG(rig);
  Ran sshfs = rig.Rig("sshfs");
  if (sshfs.code == 77) GTEST_SKIP() << "no sshfs mount: " << sshfs.err;
  ASSERT_EQ(sshfs.code, 0) << sshfs.err;
  std::string home = rig.dir + "/sshfs/home";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  Ran setup = rig.Run("m2", Quoted(kSetup) + " " + Quoted(home) + " " + Quoted(home + "/text"));
  EXPECT_EQ(setup.code, 0) << setup.err;  // a warning: the home is still ready
  EXPECT_NE(setup.err.find("dialroll-setup: warning: home directory " + home +
                           " is on fuse.sshfs (root@10.77.0.1:" + rig.dir +
                           "/sshfs-export on " + rig.dir + "/sshfs), whose record locks are "
                           "not shared between machines (sshfs keeps each machine's locks to "
                           "itself): nodes on two machines would split the lists"),
            std::string::npos)
      << setup.err;

  std::string out = rig.dir + "/hold.out";
  std::string pid = StartHolding(rig, "m1", home, 60, out);
  ASSERT_TRUE(WaitForText(out, "holding the nodes' lock", 10000)) << ReadFile(out);
  Ran probe = rig.Run("m2", Quoted(kSetup) + " --probe-lock " + Quoted(home));
  EXPECT_EQ(probe.code, 1) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("the machines do not share their locks"), std::string::npos)
      << probe.out;
  // On the holder's own machine the lock is seen.
  probe = rig.Run("m1", Quoted(kSetup) + " --probe-lock " + Quoted(home));
  EXPECT_EQ(probe.code, 0) << probe.out << probe.err;
  rig.Run("m1", "kill -KILL " + pid);
}

// The lists and the screens as `machine` reads them.
std::string BoardFiles(const NetfsRig& rig, const std::string& machine, const std::string& home) {
  std::string all;
  for (const char* name : {"/dlroll.!sc", "/dlroll.!ns", "/text/logoff.asc", "/text/logoff.ans"})
    all += std::string(name) + ":\n" + Cat(rig, machine, home + name) + "\n";
  return all;
}

// The process id on `machine` of a door stopped by a signal, or empty.
std::string StoppedDoor(const NetfsRig& rig, const std::string& machine) {
  Ran found = rig.Run(machine,
                      "for s in /proc/[0-9]*/status; do grep -q '^Name:.dialroll$' $s && "
                      "grep -q '^State:.[tT]' $s && basename $(dirname $s); done");
  std::string pid = found.out;
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return pid;
}

// The file system's time-out for a silent machine, short for the test.
constexpr int kCutOffSeconds = 5;

TEST(NetFs, AHolderCutOffAndLetGoAfterItsLockWasGivenAwayStopsWith5AndWritesNothing) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace to stop a door";
  NetfsRig rig(2, kCutOffSeconds);
  NEEDS_RIG(rig);
  std::string home = rig.Volume() + "/home";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  ASSERT_EQ(rig.Run("m2", DoorCommand(rig, "m2", home, "FIRST")).code, 0);

  // A door of m1 stopped (SIGSTOP) right after it took the lock and wrote
  // its generation into the lock file, at its first pwrite64; in the
  // background, so that it outlives this step.
  std::string code = rig.dir + "/cut-off.code", errors = rig.dir + "/cut-off.err";
  std::string stopped =
      DoorCommand(rig, "m1", home, "CUT-OFF",
                  "/usr/bin/strace -qq -o /dev/null -e inject=pwrite64:signal=STOP:when=1") +
      " 2>" + Quoted(errors) + "; echo $? >" + Quoted(code);
  RunShellIn(rig.dir, Quoted(std::string(DIALROLL_SOURCE_DIR) + "/scripts/netfs-rig.sh") +
                          " run " + Quoted(rig.dir) + " m1 sh -c " + Quoted(stopped) +
                          " </dev/null >/dev/null 2>&1 &");
  std::string pid;
  for (int i = 0; i < 100 && (pid = StoppedDoor(rig, "m1")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(pid.empty()) << "the door on m1 did not stop: " << ReadFile(errors);
  Ran probe = rig.Run("m2", Quoted(kSetup) + " --probe-lock " + Quoted(home));
  ASSERT_EQ(probe.code, 0) << "the stopped door holds no lock: " << probe.out;

  // Cut off: the other machine's door gets the lock once the file system
  // gives the silent machine up, and adds its entry.
  ASSERT_EQ(rig.Rig("cut", "m1").code, 0);
  auto cut = std::chrono::steady_clock::now();
  Ran after = rig.Run("m2", DoorCommand(rig, "m2", home, "AFTER-CUT"));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - cut).count();
  ASSERT_EQ(after.code, 0) << after.err;
  EXPECT_LT(waited, 30.0);
  std::string given = BoardFiles(rig, "m2", home);

  // m1 comes back, and its door goes on: it finds the lock given away.
  ASSERT_EQ(rig.Rig("mend", "m1").code, 0);
  for (int i = 0; i < 150 && rig.Run("m1", "ls " + Quoted(home)).code != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(rig.Run("m1", "kill -CONT " + pid).code, 0);
  for (int i = 0; i < 300 && !FileThere(code); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(FileThere(code)) << "the door on m1 did not end";
  EXPECT_EQ(ReadFile(code), "5\n") << ReadFile(errors);
  EXPECT_NE(ReadFile(errors).find("the nodes' lock was lost to another node"), std::string::npos)
      << ReadFile(errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(kClientCacheMs));
  EXPECT_EQ(BoardFiles(rig, "m2", home), given) << "the cut-off door wrote after the cut";

  // The next door finishes or undoes what the journal says, and the lists
  // are in step, without the cut-off door's entry.
  ASSERT_EQ(rig.Run("m2", DoorCommand(rig, "m2", home, "NEXT")).code, 0);
  std::vector<std::string> boards;
  EXPECT_EQ(OutOfStep(rig, "m2", home, boards), "");
  EXPECT_EQ(boards, (std::vector<std::string>{"FIRST", "AFTER-CUT", "NEXT"}));
}

TEST(NetFs, AHiddenNameOfAnotherMachineGoesOnlyWhenTenMinutesOld) {
  NetfsRig rig;
  NEEDS_RIG(rig);
  std::string home = rig.Volume() + "/home", text = home + "/text";
  ASSERT_EQ(MakeHomeOn(rig, "m1", home).code, 0);
  ASSERT_EQ(rig.Run("m1", DoorCommand(rig, "m1", home, "FIRST")).code, 0);
  // A screen that a door of m1 is writing: its maker alive there, a
  // process id that m2 has not. One of m1's whose maker is gone. And one
  // of m2's own whose maker is gone.
  Ran sleeper = rig.Run("m1", "sleep 600 </dev/null >/dev/null 2>&1 & echo $!");
  std::string live = sleeper.out.substr(0, sleeper.out.find('\n'));
  ASSERT_FALSE(live.empty());
  std::string writing = text + "/.logoff.asc.drn-m1." + live + ".1";
  std::string deadOnM1 = text + "/.logoff.ans.drn-m1.99999.1";
  std::string deadOnM2 = text + "/.logoff.asc.drn-m2.99999.2";
  ASSERT_EQ(rig.Run("m1", "echo part >" + Quoted(writing) + " && echo part >" + Quoted(deadOnM1) +
                              " && echo part >" + Quoted(deadOnM2))
                .code,
            0);
  ASSERT_EQ(rig.Run("m2", DoorCommand(rig, "m2", home, "SECOND")).code, 0);
  EXPECT_EQ(rig.Run("m2", "test -e " + Quoted(writing)).code, 0) << "a live door's file went";
  EXPECT_EQ(rig.Run("m2", "test -e " + Quoted(deadOnM1)).code, 0)
      << "another machine's file went by a process id of this one";
  EXPECT_NE(rig.Run("m2", "test -e " + Quoted(deadOnM2)).code, 0) << "its own leftover stayed";

  // Untouched for longer than any door writes a screen: gone, whoever made
  // them.
  ASSERT_EQ(rig.Run("m1", "touch -m -d '11 minutes ago' " + Quoted(writing) + " " +
                              Quoted(deadOnM1))
                .code,
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(kClientCacheMs));
  ASSERT_EQ(rig.Run("m2", DoorCommand(rig, "m2", home, "THIRD")).code, 0);
  EXPECT_NE(rig.Run("m2", "test -e " + Quoted(writing)).code, 0);
  EXPECT_NE(rig.Run("m2", "test -e " + Quoted(deadOnM1)).code, 0);
  std::vector<std::string> boards;
  EXPECT_EQ(OutOfStep(rig, "m2", home, boards), "");
  EXPECT_EQ(boards, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
}

}  // namespace
