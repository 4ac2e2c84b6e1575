// The wait's table of sources, with sources of the test's own: the order
// in which it asks them, the sleep they allow, and what it tells them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/devices/wait.h"
#include "platform/platform.h"

namespace {

std::string asked;  // what the wait asked of the sources, in order
int pipeEnds[2] = {-1, -1};
bool pipeHolds = false;
int pipeMs = -1;
bool pipeWatched = false;
short pipeSaw = 0;
bool timerWatched = true;
int timerMs = 50;

int PipeFd() { return pipeEnds[0]; }
void PipeFlush() { asked += "pipe.flush "; }
bool PipeHolds() {
  asked += "pipe.holds ";
  return pipeHolds;
}
int PipeSleepMs() { return pipeMs; }
void PipeAfterSleep(bool watched, short events) {
  asked += "pipe.after ";
  pipeWatched = watched;
  pipeSaw = events;
}
void PipeForget() { asked += "pipe.forget "; }

void TimerFlush() { asked += "timer.flush "; }
bool TimerHolds() {
  asked += "timer.holds ";
  return false;
}
int TimerSleepMs() { return timerMs; }
void TimerAfterSleep(bool watched, short) {
  asked += "timer.after ";
  timerWatched = watched;
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// One test: the table outlives a test, as it outlives the door's start.
TEST(Wait, AsksItsSourcesInOrderAndTellsEachWhatItSaw) {
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
  WaitAddSource({.fd = PipeFd,
                 .events = POLLIN,
                 .flush = PipeFlush,
                 .holds = PipeHolds,
                 .longestSleepMs = PipeSleepMs,
                 .afterSleep = PipeAfterSleep,
                 .forgetSeen = PipeForget});
  WaitAddSource({.flush = TimerFlush,
                 .holds = TimerHolds,
                 .longestSleepMs = TimerSleepMs,
                 .afterSleep = TimerAfterSleep});

  // Every source sends what it owes first; one that holds input ends the
  // wait before the others are asked, and nobody sleeps.
  pipeHolds = true;
  WaitForInput();
  EXPECT_EQ(asked, "pipe.flush timer.flush pipe.holds ");

  // A byte in the pipe ends the sleep at once; the source without a
  // descriptor was not watched.
  pipeHolds = false;
  asked.clear();
  timerMs = 5000;
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  WaitForInput();
  EXPECT_LT(MsSince(start), 2500);
  EXPECT_EQ(asked, "pipe.flush timer.flush pipe.holds timer.holds pipe.after timer.after ");
  EXPECT_TRUE(pipeWatched);
  EXPECT_TRUE(pipeSaw & POLLIN);
  EXPECT_FALSE(timerWatched);

  // Nothing there: the sleep lasts as long as the shortest a source allows,
  // whichever source that is, and the pipe is told that nothing was seen
  // on it.
  char byte;
  ASSERT_EQ(read(pipeEnds[0], &byte, 1), 1);
  pipeMs = 5000;
  timerMs = 50;
  start = std::chrono::steady_clock::now();
  WaitForInput();
  int64_t slept = MsSince(start);
  EXPECT_GE(slept, 45);
  EXPECT_LT(slept, 2500);
  EXPECT_TRUE(pipeWatched);
  EXPECT_EQ(pipeSaw, 0);

  pipeMs = 50;
  timerMs = 5000;
  pipeSaw = POLLIN;
  start = std::chrono::steady_clock::now();
  WaitForInput();
  slept = MsSince(start);
  EXPECT_GE(slept, 45);
  EXPECT_LT(slept, 2500);
  EXPECT_TRUE(pipeWatched);
  EXPECT_EQ(pipeSaw, 0);

  asked.clear();
  ForgetWaitSaw();
  EXPECT_EQ(asked, "pipe.forget ");
}
