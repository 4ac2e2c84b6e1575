// Reading what a descriptor holds now: the bytes, none yet on a
// non-blocking descriptor, the end, and a failure with its reason.
#include "platform/files/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
