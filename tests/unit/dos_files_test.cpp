/*
 * Checks DOS file names and file operations against real files on the host. The first tests turn a
 * DOS name into a host path by its text; the next resolve it against directories on disk, where
 * letter case may differ. The open, delete and existence tests build on that resolving and expect
 * DOS error numbers, with 0 for success. The lock tests use child processes, because whether a
 * lock is held shows best from outside the process that took it.
 */
#include "platform/files/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/unit/file_fixture.h"

namespace {

TEST(HostPathAsWritten, MapsDrivesAndBackslashes) {
  struct Case {
    const char* driveDir;  // DIALROLL_DRIVE_C, or unset
    const char* dosName;
    const char* hostPath;
  };
  // Without the variable, drive C is the host's root. With it, "c:logoff.asc" lands in the drive's
  // directory although it has no backslash, while a name without a drive ignores the variable:
  // "\bbs\x" becomes /bbs/x. Letter case is kept as written.
  const Case cases[] = {
      {nullptr, "c:\\bbs\\node0\\chatend.asc", "/bbs/node0/chatend.asc"},
      {nullptr, "C:\\BBS", "/BBS"},
      {nullptr, "c:\\", "/"},
      {"/srv/bbs", "c:\\bbs\\node0\\chatend.asc", "/srv/bbs/bbs/node0/chatend.asc"},
      {"/srv/bbs/", "C:\\x", "/srv/bbs/x"},
      {"/srv/bbs", "c:logoff.asc", "/srv/bbs/logoff.asc"},
      {"/srv/bbs", "text\\logoff.asc", "text/logoff.asc"},
      {"/srv/bbs", "logoff.asc", "logoff.asc"},
      {"/srv/bbs", "\\bbs\\x", "/bbs/x"},
  };
  for (const Case& c : cases) {
    SavedEnvironment env;
    env.Put("DIALROLL_DRIVE_C", c.driveDir);
    EXPECT_EQ(HostPathAsWritten(c.dosName), c.hostPath)
        << c.dosName << " with " << (c.driveDir ? c.driveDir : "(unset)");
  }
}

TEST(HostPathAsWritten, UsesTheVariableOfTheCapitalLetter) {
  SavedEnvironment env;
  env.Set("DIALROLL_DRIVE_E", "/mnt/e");
  // A decoy: looking the variable up by the letter as typed would send "e:\f" to /wrong/f.
  env.Set("DIALROLL_DRIVE_e", "/wrong");
  EXPECT_EQ(HostPathAsWritten("e:\\f"), "/mnt/e/f");
  EXPECT_EQ(HostPathAsWritten("E:\\f"), "/mnt/e/f");
}

class DosFilesTest : public FileFixture {};

TEST_F(DosFilesTest, ResolvesEveryPartWithoutRegardToCase) {
  MakeDir("Bbs");
  MakeDir("Bbs/Node0");
  PutFile("Bbs/Node0/ChatEnd.Asc", "x");
  struct Case {
    const char* dosName;
    const char* hostPath;  // relative to the fixture
    bool exists;
  };
  const Case cases[] = {
      {"t:\\bbs\\node0\\chatend.asc", "Bbs/Node0/ChatEnd.Asc", true},
      {"T:\\BBS\\NODE0\\CHATEND.ASC", "Bbs/Node0/ChatEnd.Asc", true},
      {"t:\\Bbs\\Node0\\ChatEnd.Asc", "Bbs/Node0/ChatEnd.Asc", true},
      {"t:\\BBS\\node0", "Bbs/Node0", true},
      // A new file keeps its name as written, in the directory as found.
      {"t:\\bBS\\NODE0\\NewFile.Txt", "Bbs/Node0/NewFile.Txt", false},
  };
  for (const Case& c : cases) {
    std::string path;
    // Starts as the opposite of the expected answer, so the check passes only if the call sets it.
    bool exists = !c.exists;
    // A missing last part is no error here: the result is still 0 and `exists` alone tells. This
    // is what lets a caller create a new file at the path given back.
    EXPECT_EQ(ResolveDosName(c.dosName, path, exists), 0) << c.dosName;
    EXPECT_EQ(path, Host(c.hostPath)) << c.dosName;
    EXPECT_EQ(exists, c.exists) << c.dosName;
  }
}

// The five names differ only in case, so this needs a host file system that tells case apart. No
// file is spelled lIST.tXT, so the smallest in byte order wins: capitals sort before small
// letters, which puts LIST.TXT ahead of List.TXT at the second character.
TEST_F(DosFilesTest, PrefersTheNameAsWrittenThenTheSmallest) {
  PutFile("list.txt", "lower");
  PutFile("LIST.TXT", "upper");
  PutFile("List.TXT", "mixed");
  PutFile("liST.txt", "mixed");
  PutFile("LisT.tXt", "mixed");
  const std::pair<const char*, const char*> cases[] = {
      {"list.txt", "list.txt"},
      {"LIST.TXT", "LIST.TXT"},
      {"List.TXT", "List.TXT"},
      {"lIST.tXT", "LIST.TXT"},  // whatever order the directory lists them
  };
  for (auto [name, found] : cases) {
    std::string path;
    bool exists = false;
    ASSERT_EQ(ResolveDosName(std::string("t:\\") + name, path, exists), 0);
    EXPECT_TRUE(exists);
    EXPECT_EQ(path, Host(found)) << name;
  }
}

TEST_F(DosFilesTest, ResolvesRelativeNamesFromTheCurrentDirectory) {
  MakeDir("Text");
  PutFile("Text/LOGOFF.ASC", "x");
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::string path;
  bool exists = false;
  // The result is kept and compared after the change back, because the current directory belongs
  // to the whole process and later tests share it.
  int err = ResolveDosName("text\\logoff.asc", path, exists);
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(exists);
  EXPECT_EQ(path, "Text/LOGOFF.ASC");
}

// Error 3 is for a directory part that is missing or is a file, at whatever depth. A missing last
// part is a different case, which gives 2 when the file is opened.
TEST_F(DosFilesTest, MissingOrFileDirectoryPartGives3) {
  PutFile("FILE.TXT", "x");
  const char* names[] = {"t:\\nodir\\x.txt", "t:\\nodir\\deeper\\x.txt",
                         "t:\\file.txt\\x.txt"};
  for (const char* name : names) {
    std::string path;
    bool exists = true;
    EXPECT_EQ(ResolveDosName(name, path, exists), 3) << name;
    EXPECT_FALSE(exists) << name;
  }
}

// Several host errors share one DOS number: a full disk, a file too big and an exceeded quota all
// give 101. The number alone can't tell them apart.
TEST(DosErrorFromErrno, MapsTheHostErrors) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3},  {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},    {EISDIR, 5}, {ETXTBSY, 5}, {EIO, 100},
      {ENOSPC, 101}, {EFBIG, 101}, {EDQUOT, 101},
  };
  for (auto [err, dos] : cases) {
    EXPECT_EQ(DosErrorFromErrno(err), dos) << strerror(err);
  }
}

// The attribute comes from the mode bits, not from what this process may do: 0020, writable by the
// group alone, is enough to make a file not read-only.
TEST_F(DosFilesTest, ReadOnlyAttributeIsNoWriteBitAtAll) {
  const std::pair<mode_t, bool> cases[] = {
      {0444, true}, {0400, true}, {0, true},
      {0644, false}, {0200, false}, {0020, false}, {0002, false},
  };
  for (auto [mode, readOnly] : cases) {
    PutFile("F.DAT", "x", mode);
    EXPECT_EQ(HasReadOnlyAttribute(Host("F.DAT")), readOnly) << std::oct << mode;
  }
  EXPECT_FALSE(HasReadOnlyAttribute(Host("MISSING.DAT")));
}

TEST_F(DosFilesTest, OpeningForWritingRefusesWhatDosRefuses) {
  PutFile("DATA.DAT", "data");
  PutFile("RO.DAT", "kept", 0444);
  MakeDir("Sub");
  struct Case {
    const char* dosName;
    int expected;
  };
  const Case cases[] = {
      {"t:\\data.dat", 0},
      {"t:\\missing.dat", 2},
      {"t:\\nodir\\data.dat", 3},
      {"t:\\data.dat\\x.dat", 3},
      {"t:\\ro.dat", 5},  // refused even to root
      {"t:\\sub", 5},
  };
  for (const Case& c : cases) {
    int fd = -1;
    EXPECT_EQ(DosOpenReadWrite(c.dosName, fd), c.expected) << c.dosName;
    // `fd` starts at -1 and must still be negative after a refused open.
    EXPECT_EQ(fd >= 0, c.expected == 0) << c.dosName;
    if (fd >= 0) {
      // Close-on-exec keeps the descriptor out of programs the process starts.
      EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    // Runs for the refused cases too: closing -1 counts as success, so callers need not check
    // first.
    EXPECT_EQ(DosClose(fd), 0);
  }
  // The existence probe is the same open: a read-only file "is not there".
  for (const Case& c : cases)
    EXPECT_EQ(FileExists(c.dosName), c.expected == 0) << "FileExists " << c.dosName;
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(FileBytes("RO.DAT"), "kept");
}

// Each failure carries its own reason: one kept while other operations
// fail after it still tells why it failed (the stop's diagnostic reads it
// after the undo has touched other files).
TEST_F(DosFilesTest, AFailureKeepsItsReasonWhenOthersFailAfterIt) {
  PutFile("DATA.DAT", "data");
  MakeDir("Sub");
  int fd = -1;
  // Both failures are made before either is looked at. A reason read from errno or another shared
  // place would by then be that of the second.
  FileFailure throughFile = DosOpenReadWrite("t:\\data.dat\\x.dat", fd);
  FileFailure directory = DosOpenReadWrite("t:\\sub", fd);
  EXPECT_EQ(throughFile, 3);
  EXPECT_EQ(FailureReason(throughFile), std::strerror(ENOTDIR));
  EXPECT_EQ(directory, 5);
  EXPECT_EQ(FailureReason(directory), std::strerror(EISDIR));
  // A bare number says what the number means.
  EXPECT_EQ(FailureReason(FileFailure(kDosWriteFault)), "fewer bytes were stored than written");
}

TEST_F(DosFilesTest, RecordReadsGiveExactlyTheSizeOr100) {
  PutFile("REC.DAT", "0123456789ABCDE");  // 15 bytes
  int fd = -1;
  ASSERT_EQ(DosOpenReadWrite("t:\\rec.dat", fd), 0);
  char record[10] = {};
  EXPECT_EQ(DosReadRecord(fd, record, 10), 0);
  EXPECT_EQ(std::string(record, 10), "0123456789");
  // The first read took 10 of the 15 bytes. A record cut short by the end of the file is an error,
  // just as one with no bytes left is.
  EXPECT_EQ(DosReadRecord(fd, record, 10), 100);  // only 5 bytes left
  EXPECT_EQ(DosReadRecord(fd, record, 1), 100);   // at the end
  lseek(fd, 0, SEEK_SET);
  char buffer[32];
  // Unlike a record read, this one takes what there is: 15 bytes into a buffer of 32, then 0 at
  // the end, neither of them an error.
  EXPECT_EQ(DosReadUpTo(fd, buffer, sizeof buffer), 15);
  EXPECT_EQ(DosReadUpTo(fd, buffer, sizeof buffer), 0);
  EXPECT_EQ(DosClose(fd), 0);
}

TEST(DosReadRecord, JoinsShortReads) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    (void)!write(pipeFds[1], "abc", 3);
    // The pause makes it likely that the reader gets "abc" alone at first and has to read again
    // for the rest of its 6 bytes.
    usleep(50 * 1000);
    (void)!write(pipeFds[1], "def", 3);
    _exit(0);
  }
  // The parent's copy of the write end must go, or a reader waiting for more would not see the end
  // of the pipe when the child is gone.
  close(pipeFds[1]);
  char record[6];
  EXPECT_EQ(DosReadRecord(pipeFds[0], record, 6), 0);
  EXPECT_EQ(std::string(record, 6), "abcdef");
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
}

TEST_F(DosFilesTest, DeleteFindsTheFileAndSparesReadOnlyOnes) {
  PutFile("GONE.DAT", "x");
  PutFile("KEPT.DAT", "x", 0444);
  DosDelete("t:\\gone.dat");
  // The host lets a file be removed by the rights of its directory, whatever the file's own mode,
  // so sparing a read-only one takes a check of its own. The two calls after this must pass
  // quietly.
  DosDelete("t:\\kept.dat");
  DosDelete("t:\\missing.dat");
  DosDelete("t:\\nodir\\missing.dat");
  EXPECT_EQ(Entries(), std::vector<std::string>{"KEPT.DAT"});
}

// Whether another process can take a write lock on `path` right now.
bool OtherProcessCanLock(const std::string& path) {
  int code = ExitCodeOfChild([&] {
    // The child opens the file itself. A descriptor inherited from the parent would share its open
    // file description, and so its lock, and would not conflict with it.
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 2;
    // Zeroed, since F_OFD_SETLK wants l_pid to be 0, and a start and length of 0 cover the whole
    // file.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : 1;
  });
  // Code 2 means the child couldn't open the file, which would say nothing about the lock.
  EXPECT_TRUE(code == 0 || code == 1) << "child gave " << code;
  return code == 0;
}

// Opens the file and tries its lock once; gives whether it was taken (the
// descriptor stays open in `fd`).
bool TryLock(const std::string& dosName, int& fd) {
  bool taken = false;
  EXPECT_EQ(DosOpenReadWrite(dosName, fd), 0);
  // The result is 0 even when someone else holds the lock: that is an answer, given in `taken`,
  // and not a failure.
  EXPECT_EQ(DosTryLockExclusive(fd, taken), 0);
  return taken;
}

TEST_F(DosFilesTest, ExclusiveLockOutlivesOtherDescriptorsOfTheFile) {
  PutFile("USERS.DAT", "records");
  EXPECT_TRUE(OtherProcessCanLock(Host("USERS.DAT")));
  int lockFd = -1;
  ASSERT_TRUE(TryLock("t:\\users.dat", lockFd));
  EXPECT_FALSE(OtherProcessCanLock(Host("USERS.DAT")));

  // The door reads and writes the file through other descriptors meanwhile;
  // closing them must not drop the lock (an F_OFD_SETLK lock; a classic
  // F_SETLK lock would go).
  int other = -1;
  ASSERT_EQ(DosOpenReadWrite("t:\\USERS.DAT", other), 0);
  EXPECT_EQ(DosClose(other), 0);
  close(open(Host("USERS.DAT").c_str(), O_RDONLY));
  EXPECT_FALSE(OtherProcessCanLock(Host("USERS.DAT")));

  EXPECT_EQ(DosClose(lockFd), 0);
  EXPECT_TRUE(OtherProcessCanLock(Host("USERS.DAT")));
}

TEST_F(DosFilesTest, TryingTheLockAnswersAtOnceWhileAnotherHoldsIt) {
  PutFile("USERS.DAT", "records");
  // `ready` tells the parent that the child has the lock; `done` keeps the child alive, and the
  // lock held, until the parent has made its tries.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = -1;
    if (!TryLock("t:\\users.dat", fd)) _exit(1);
    (void)!write(ready[1], "L", 1);
    char byte;
    (void)!read(done[0], &byte, 1);
    _exit(0);  // the lock goes with the process
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  int fd = -1;
  EXPECT_FALSE(TryLock("t:\\users.dat", fd));
  // Another descriptor of this process is another holder too.
  int again = -1;
  EXPECT_FALSE(TryLock("t:\\USERS.DAT", again));
  DosClose(again);

  (void)!write(done[1], "D", 1);
  // Waits for the child to be gone before trying again, since its lock is dropped as it ends.
  waitpid(holder, nullptr, 0);
  bool taken = false;
  // The same descriptor that was refused before gets the lock now, so a caller can retry without
  // opening the file again.
  EXPECT_EQ(DosTryLockExclusive(fd, taken), 0);
  EXPECT_TRUE(taken);
  DosClose(fd);
  for (int p : {ready[0], ready[1], done[0], done[1]}) close(p);
}

}  // namespace
