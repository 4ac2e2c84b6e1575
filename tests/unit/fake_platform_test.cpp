// The fake's end of a run: an exit unwinds the run's stack, so that what a
// test's body holds is destroyed as it would be on any other return.
#include "fake/fake_platform.h"

#include <gtest/gtest.h>

namespace {

// Counts its destructions.
struct Held {
  int* destroyed;
  ~Held() { ++*destroyed; }
};

class FakeRunTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeReset(); }
  int destroyed = 0;
};

TEST_F(FakeRunTest, AnExitRunsTheDestructorsOfTheRunsStack) {
  int code = FakeRun([&] {
    Held outer{&destroyed};
    [&] {
      Held inner{&destroyed};
      PlatformExit(7);
    }();
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
