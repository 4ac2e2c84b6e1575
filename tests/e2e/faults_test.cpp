// The real door against faults: a file size limit, a full disk, screens it
// may not write or must keep as they are, a door run as another user, and
// another node that holds the lock of the lists and does not let go.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "e2e/home_snapshot.h"
#include "e2e/sample_home.h"
#include "e2e/small_disk.h"

namespace {

const std::string kTyped = "Night Owl\r555-0100\rHamburg\r";
const std::string kUpdating = "Updating LOGOFF files please wait.. ";
const std::string kPlainRow =
    "| Night Owl                  | 555-0100              | Hamburg                |";
constexpr uid_t kNobody = 65534;

// A local caller adds the entry; gives the exit code.
int AddEntry(const DoorLaunch& launch, DoorProcess* seen = nullptr) {
  DoorProcess d = StartDoor(launch);
  SendFromKeyboard(d, kTyped);
  int code = WaitForExit(d, 60000);
  if (seen != nullptr) *seen = d;
  return code;
}

std::string Rows(const std::string& row, int count) {
  std::string rows;
  rows.reserve((row.size() + 2) * count);
  for (int i = 0; i < count; ++i) rows += row + "\r\n";
  return rows;
}

const std::string kListRow(79, 'p');
const std::string kAnsiListRow(118, 'a');

// --- The file size limit and a full disk ------------------------------------

struct LimitCase {
  const char* what;
  std::string plainList;
  std::string ansiList;
  long limit;
};

TEST(Faults, FileSizeLimitLeavesNoPartOfARowAndNoListChanged) {
  // A Ctrl-Z hides most of the plain list, so its screen is small and only
  // the append to it meets the limit.
  const std::string hidden = "shown\r\n\x1a" + std::string(6000, 'h');
  const LimitCase cases[] = {
      {"the plain list's append", hidden, "", 6040},
      {"the ANSI screen", Rows(kListRow, 5), Rows(kAnsiListRow, 60), 5000},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    WriteFile(s.home.dir + "/dlroll.!sc", c.plainList);
    WriteFile(s.home.dir + "/dlroll.!ns", c.ansiList);
    WriteFile(s.home.textDir + "/logoff.asc", "old plain screen");
    HomeSnapshot before = SnapshotOf(s.home);
    s.launch.fileSizeLimit = c.limit;
    DoorProcess d;
    EXPECT_EQ(AddEntry(s.launch, &d), 101) << d.errors;
    EXPECT_NE(d.screen.find("Runtime error 101 at 0001:"), std::string::npos);
    EXPECT_TRUE(SnapshotOf(s.home) == before);
  }
}

TEST(Faults, FullDiskInTheAnsiPassChangesNoFile) {
  SampleHome s(0);
  SmallDisk disk(s.home.textDir);
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  // The home on the small disk too: the lists and both screens share it.
  WriteFile(s.home.dir + "/dlroll.!sc", Rows(kListRow, 100));
  WriteFile(s.home.dir + "/dlroll.!ns", Rows(kAnsiListRow, 100));
  s.launch.env["PCEXPRESS"] = s.home.textDir;
  for (const char* name : {"dlroll.!sc", "dlroll.!ns", "express.cf0", "pcedoor.da1"})
    WriteFile(s.home.textDir + "/" + name, ReadFile(s.home.dir + "/" + name));
  std::string ansiList = Rows(kAnsiListRow, 2500);  // about 300 KB
  WriteFile(s.home.textDir + "/dlroll.!ns", ansiList);
  WriteFile(s.home.textDir + "/logoff.ans", "old ansi screen");
  disk.LeaveFree(150 * 1024);  // the plain screen fits, the ANSI one does not
  auto before = DirectorySnapshot(s.home.textDir);
  DoorProcess d;
  EXPECT_EQ(AddEntry(s.launch, &d), 101) << d.errors;
  EXPECT_TRUE(DirectorySnapshot(s.home.textDir) == before);
}

// --- Screens the door may not write, and screens it must keep -------------

bool SetImmutable(const std::string& path, bool on) {
  std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path +
                        "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(Faults, ReadOnlyOrImmutableScreenStopsWith5AndChangesNoFile) {
  struct Case {
    const char* what;
    const char* screen;
    bool immutable;  // else read-only
  } cases[] = {
      {"read-only ANSI screen", "logoff.ans", false},
      {"immutable ANSI screen", "logoff.ans", true},
      {"immutable plain screen", "logoff.asc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    WriteFile(s.home.dir + "/dlroll.!sc", Rows(kListRow, 3));
    WriteFile(s.home.dir + "/dlroll.!ns", Rows(kAnsiListRow, 3));
    WriteFile(s.home.textDir + "/logoff.asc", "old plain");
    WriteFile(s.home.textDir + "/logoff.ans", "old ansi");
    std::string screen = s.home.textDir + "/" + c.screen;
    if (c.immutable) {
      if (geteuid() != 0 || !SetImmutable(screen, true)) {
        GTEST_SKIP() << "needs root and a file system with the immutable attribute";
      }
    } else {
      chmod(screen.c_str(), 0444);
    }
    HomeSnapshot before = SnapshotOf(s.home);
    DoorProcess d;
    EXPECT_EQ(AddEntry(s.launch, &d), 5) << d.errors;
    EXPECT_TRUE(SnapshotOf(s.home) == before);
    if (c.immutable) SetImmutable(screen, false);
  }
}

struct OwnerCase {
  const char* what;
  bool asNobody;   // the door runs as another user than the screen's owner
  mode_t textDirMode;
  mode_t screenMode;
  const char* extra;  // "symlink", "hardlink" or ""
  int code;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.what; }

class ScreenOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ScreenOwnerTest, ScreenIsReplacedOnlyAsItsOwnerWouldHaveIt) {
  const OwnerCase& c = GetParam();
  if (c.asNobody && geteuid() != 0)
    GTEST_SKIP() << "needs root to run the door as another user";
  SampleHome s(0);
  chmod(s.home.dir.c_str(), 0777);
  WriteFile(s.home.dir + "/dlroll.!sc", Rows(kListRow, 2));
  WriteFile(s.home.dir + "/dlroll.!ns", Rows(kAnsiListRow, 2));
  // Everything but the screen is the other user's to write.
  for (const char* name : {"dlroll.!sc", "dlroll.!ns", "express.cf0", "pcedoor.da1"})
    chmod((s.home.dir + "/" + name).c_str(), 0666);
  std::string screen = s.home.textDir + "/logoff.asc";
  std::string shown = screen;
  if (std::string(c.extra) == "symlink") {
    mkdir((s.home.dir + "/real").c_str(), 0755);
    shown = s.home.dir + "/real/screen.asc";
    ASSERT_EQ(symlink(shown.c_str(), screen.c_str()), 0);
  }
  WriteFile(shown, "old plain");
  chmod(shown.c_str(), c.screenMode);
  std::string ansiScreen = s.home.textDir + "/logoff.ans";
  WriteFile(ansiScreen, "old ansi");
  chmod(ansiScreen.c_str(), c.screenMode);
  if (std::string(c.extra) == "hardlink") {
    ASSERT_EQ(link(shown.c_str(), (s.home.dir + "/also.asc").c_str()), 0);
  }
  chmod(s.home.textDir.c_str(), c.textDirMode);
  struct stat before;
  ASSERT_EQ(stat(shown.c_str(), &before), 0);
  std::string listBefore = s.File("dlroll.!sc");

  if (c.asNobody) {
    s.launch.runThrough = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                           "--clear-groups"};
  }
  DoorProcess d;
  EXPECT_EQ(AddEntry(s.launch, &d), c.code) << d.errors << d.screen;
  struct stat after;
  ASSERT_EQ(stat(shown.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  std::string bytes = ReadFile(shown);
  if (c.code == 0) {
    EXPECT_NE(bytes.find(kPlainRow + "\r\n"), std::string::npos);
    EXPECT_EQ(s.File("dlroll.!sc"), listBefore + kPlainRow + "\r\n");
  } else {
    EXPECT_EQ(bytes, "old plain");
    EXPECT_EQ(s.File("dlroll.!sc"), listBefore);
  }
  if (std::string(c.extra) == "symlink") {
    struct stat link;
    ASSERT_EQ(lstat(screen.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
  }
  if (std::string(c.extra) == "hardlink") {
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(s.home.dir + "/also.asc"), bytes);
  }
  chmod(s.home.textDir.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenOwnerTest,
    ::testing::Values(
        OwnerCase{"another_users_screen_the_door_may_not_write", true, 0777, 0644, "", 5},
        OwnerCase{"another_users_writable_screen_keeps_its_owner", true, 0777, 0666, "", 0},
        OwnerCase{"writable_screen_in_a_directory_the_door_may_not_write", true, 0555,
                  0666, "", 0},
        OwnerCase{"symlinked_screen_updates_its_target", false, 0755, 0644, "symlink", 0},
        OwnerCase{"screen_with_a_second_link_keeps_it", false, 0755, 0644, "hardlink", 0}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return info.param.what; });

// A sysop who links a screen and a list to where they are to be, before the
// first caller: the first entry creates the files the links name.
TEST(Faults, LinksToFilesNotThereYetGetTheirTargetsCreated) {
  SampleHome s(0);
  mkdir((s.home.dir + "/real").c_str(), 0755);
  std::string screen = s.home.textDir + "/logoff.ans";
  std::string list = s.home.dir + "/dlroll.!ns";
  ASSERT_EQ(symlink("../real/screen.ans", screen.c_str()), 0);
  ASSERT_EQ(symlink((s.home.dir + "/real/list.ns").c_str(), list.c_str()), 0);
  DoorProcess d;
  EXPECT_EQ(AddEntry(s.launch, &d), 0) << d.errors << d.screen;
  for (const std::string& link : {screen, list}) {
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    EXPECT_NE(ReadFile(link).find("Night Owl"), std::string::npos) << link;
  }
}

// A screen that is no regular file (the sysop linked it to /dev/null, or a
// pipe feeds it on) is written to as it is; it is never replaced by a
// regular file.
TEST(Faults, ScreenThatIsADeviceOrAPipeIsWrittenToAndStaysWhatItWas) {
  struct Case {
    const char* what;
    bool device;  // else a pipe
  } cases[] = {{"a named pipe", false}, {"a link to a null device", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    WriteFile(s.home.dir + "/dlroll.!sc", Rows(kListRow, 2));
    WriteFile(s.home.dir + "/dlroll.!ns", Rows(kAnsiListRow, 2));
    std::string special = s.home.dir + "/special";
    std::string screen = s.home.textDir + "/logoff.ans";
    int pipeEnd = -1;
    if (c.device) {
      int probe = -1;
      if (geteuid() != 0 || mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
          (probe = open(special.c_str(), O_WRONLY)) < 0)
        GTEST_SKIP() << "needs root and a file system that allows device nodes";
      close(probe);
      ASSERT_EQ(symlink(special.c_str(), screen.c_str()), 0);
    } else {
      special = screen;
      ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
      // Held open both ways, so that the door neither waits for a reader
      // nor a writer; the screen (a few hundred bytes) fits in the pipe.
      pipeEnd = open(special.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(pipeEnd, 0);
    }
    struct stat before;
    ASSERT_EQ(lstat(special.c_str(), &before), 0);

    DoorProcess d;
    EXPECT_EQ(AddEntry(s.launch, &d), 0) << d.errors << d.screen;
    struct stat after;
    ASSERT_EQ(lstat(special.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (pipeEnd >= 0) {
      char bytes[4096];
      ssize_t n = read(pipeEnd, bytes, sizeof bytes);
      EXPECT_NE(std::string(bytes, n > 0 ? n : 0).find("Night Owl"), std::string::npos);
      close(pipeEnd);
    }
    EXPECT_NE(s.File("dlroll.!ns").find("Night Owl"), std::string::npos);
  }
}

// --- Another node holds the lock --------------------------------------------

// Whether some process holds a lock on the file right now.
bool LockHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

// The door is still running after `ms`.
bool StillRunning(DoorProcess& d, int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return waitpid(d.pid, nullptr, WNOHANG) == 0;
}

struct LockCase {
  const char* what;
  uint32_t baud;
  std::function<void(DoorProcess&)> endIt;
};

TEST(Faults, LostCarrierEndsTheWaitForTheLockAtOnce) {
  const LockCase cases[] = {
      {"SIGTERM", 0, [](DoorProcess& d) { kill(d.pid, SIGTERM); }},
      {"SIGHUP", 0, [](DoorProcess& d) { kill(d.pid, SIGHUP); }},
      {"caller hangs up", 2400, [](DoorProcess& d) { HangUp(d); }},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(c.baud);
    WriteFile(s.home.dir + "/dlroll.!sc", "");
    WriteFile(s.home.dir + "/dlroll.!ns", "");
    // The test is the node that holds the lock and does not let go.
    WriteFile(s.home.dir + "/dlroll.lck", "");
    chmod((s.home.dir + "/dlroll.lck").c_str(), 0600);
    int holder = open((s.home.dir + "/dlroll.lck").c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
    HomeSnapshot before = SnapshotOf(s.home);

    DoorProcess d = StartDoor(s.launch);
    if (c.baud != 0) {
      ASSERT_TRUE(WaitForCaller(d, kNamePrompt));
      SendFromCaller(d, kTyped);
      EXPECT_TRUE(WaitForCaller(d, kUpdating));
    } else {
      SendFromKeyboard(d, kTyped);
    }
    // The text is on the screen while the door waits.
    EXPECT_TRUE(WaitForScreen(d, kUpdating));
    EXPECT_TRUE(StillRunning(d, 300));
    c.endIt(d);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForExit(d, 10000), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(d.screen.ends_with(kUpdating + kCarrierLost)) << d.screen;
    close(holder);
    EXPECT_TRUE(SnapshotOf(s.home) == before);
  }
}

TEST(Faults, StoppedNodeHoldingTheLockDoesNotHoldUpTheOthersForGood) {
  SampleHome s(0);
  // A list large enough that the first door holds the lock for a while.
  constexpr int kRows = 200000;
  WriteFile(s.home.dir + "/dlroll.!sc", Rows(kListRow, kRows));
  WriteFile(s.home.dir + "/dlroll.!ns", Rows(kAnsiListRow, kRows));
  std::string lock = s.home.dir + "/dlroll.lck";

  DoorProcess holder;
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    holder = StartDoor(s.launch);
    SendFromKeyboard(holder, "HOLDER\r1\r2\r");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!LockHeld(lock) && std::chrono::steady_clock::now() < end &&
           waitpid(holder.pid, nullptr, WNOHANG) == 0) {
    }
    kill(holder.pid, SIGSTOP);
    // kill() returns before the door stops: it may still let the lock go.
    // Only a door seen stopped (WUNTRACED) that still holds it counts.
    int status = 0;
    bool stopped = waitpid(holder.pid, &status, WUNTRACED) == holder.pid && WIFSTOPPED(status);
    caught = stopped && LockHeld(lock);
    if (stopped && !caught) {
      kill(holder.pid, SIGCONT);
      WaitForExit(holder);
    }
  }
  ASSERT_TRUE(caught) << "the first door never held the lock while it could be stopped";

  DoorProcess waiter = StartDoor(s.launch);
  SendFromKeyboard(waiter, kTyped);
  EXPECT_TRUE(WaitForScreen(waiter, kUpdating));
  EXPECT_TRUE(StillRunning(waiter, 300));
  kill(waiter.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(waiter, 10000), 1);
  EXPECT_TRUE(waiter.screen.ends_with(kCarrierLost));

  kill(holder.pid, SIGCONT);
  EXPECT_EQ(WaitForExit(holder, 60000), 0) << holder.errors;
  std::string plain = s.File("dlroll.!sc");
  std::string ansi = s.File("dlroll.!ns");
  EXPECT_EQ(plain.size(), (kListRow.size() + 2) * kRows + 81);
  EXPECT_TRUE(plain.ends_with("| HOLDER                     | 1                     | 2                      |\r\n"));
  EXPECT_EQ(plain.find("Night Owl"), std::string::npos);
  EXPECT_EQ(ansi.find("Night Owl"), std::string::npos);
  EXPECT_EQ(ansi.size(), (kAnsiListRow.size() + 2) * kRows + 120);
}

}  // namespace
