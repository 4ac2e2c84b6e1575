#include "platform/files/background_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Whether `fd` reads as ended within ten seconds.
bool EndsSoon(int fd) {
  pollfd p = {fd, POLLIN, 0};
  char byte;
  return poll(&p, 1, 10000) == 1 && read(fd, &byte, 1) == 0;
}

// The caller's copies close at once; the last one closes in a process
// that is no child of the caller's; -1 entries are passed over.
TEST(BackgroundClose, ClosesInAProcessOfItsOwn) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  int fds[3] = {-1, pipeFds[1], -1};
  CloseInBackground(fds, 3);
  EXPECT_FALSE(IsOpen(pipeFds[1]));
  EXPECT_TRUE(EndsSoon(pipeFds[0])) << "the write end stayed open somewhere";
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
  EXPECT_EQ(errno, ECHILD);
  close(pipeFds[0]);
}

TEST(BackgroundClose, NothingToCloseMakesNoProcess) {
  int fds[2] = {-1, -1};
  CloseInBackground(fds, 2);
  CloseInBackground(nullptr, 0);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
