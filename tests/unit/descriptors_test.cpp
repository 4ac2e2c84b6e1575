// The plain operations on a descriptor: reading what it holds now (the
// bytes, none yet on a non-blocking descriptor, the end, and a failure with
// its reason), and the process's record locks that the node locks of
// dialroll-door32 are (a lock another process holds is seen as held, by a
// look as by a try, and is free again once that process ends).
#include "platform/files/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_fixture.h"

namespace {

TEST(ReadSomeTest, GivesTheBytesNoneYetAndTheEnd) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  char bytes[8];
  StreamRead r;
  HostFailure failure;
  EXPECT_TRUE(ReadSome(p[0], bytes, sizeof bytes, r, failure));
  EXPECT_EQ(r.got, 0u);
  EXPECT_FALSE(r.ended);

  ASSERT_EQ(write(p[1], "abc", 3), 3);
  EXPECT_TRUE(ReadSome(p[0], bytes, sizeof bytes, r, failure));
  EXPECT_EQ(std::string(bytes, r.got), "abc");
  EXPECT_FALSE(r.ended);

  close(p[1]);
  EXPECT_TRUE(ReadSome(p[0], bytes, sizeof bytes, r, failure));
  EXPECT_EQ(r.got, 0u);
  EXPECT_TRUE(r.ended);
  close(p[0]);

  EXPECT_FALSE(ReadSome(p[0], bytes, sizeof bytes, r, failure));
  EXPECT_FALSE(failure.why.empty());
}

class ProcessLockTest : public FileFixture {};

TEST_F(ProcessLockTest, AnotherProcessesLockIsHeldUntilItEnds) {
  PutFile("pcedoor.lk1", "");
  std::string path = Host("pcedoor.lk1");
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR);
    bool taken = false;
    HostFailure failure;
    char answer = TakeProcessLock(fd, taken, failure) && taken ? 'y' : 'n';
    (void)!write(fromChild[1], &answer, 1);
    (void)!read(toChild[0], &answer, 1);  // holds the lock till told to end
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(fromChild[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  int fd = open(path.c_str(), O_RDWR), reader = open(path.c_str(), O_RDONLY);
  bool taken = true, free = true;
  HostFailure failure;
  EXPECT_TRUE(TakeProcessLock(fd, taken, failure)) << failure.why;
  EXPECT_FALSE(taken);
  EXPECT_TRUE(ProcessLockFree(reader, free, failure)) << failure.why;
  EXPECT_FALSE(free);

  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(ProcessLockFree(reader, free, failure)) << failure.why;
  EXPECT_TRUE(free);
  EXPECT_TRUE(TakeProcessLock(fd, taken, failure)) << failure.why;
  EXPECT_TRUE(taken);
  for (int f : {fd, reader, toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(f);
}

TEST_F(ProcessLockTest, ALockThatCantBeTriedSaysWhy) {
  bool taken = true, free = true;
  HostFailure failure;
  EXPECT_FALSE(TakeProcessLock(-1, taken, failure));
  EXPECT_FALSE(taken);
  EXPECT_FALSE(failure.why.empty());
  failure.why.clear();
  EXPECT_FALSE(ProcessLockFree(-1, free, failure));
  EXPECT_FALSE(free);
  EXPECT_FALSE(failure.why.empty());
}

}  // namespace
