// Root's way of giving a file to a user: links of root are followed, a link
// any other user planted is not, nor a file with a second name.
#include "platform/files/file_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "file_fixture.h"

namespace {

constexpr uid_t kUser = 65534;   // the user the home is given to
constexpr uid_t kOther = 65533;  // another user, who plants links

class GiveToUserTest : public FileFixture {
 protected:
  // Looks at the name itself, so for a link it gives the link's owner and not its target's. When
  // nothing is there the zeroed structure stays and 0 comes back, which the case of the absent
  // file expects.
  uid_t OwnerOf(const std::string& relative) const {
    struct stat st = {};
    lstat(Host(relative).c_str(), &st);
    return st.st_uid;
  }
  // The link belongs to root unless an owner is named. A relative target is stored as given and is
  // resolved from the directory the link stands in; the owner is changed on the link, not on what
  // it points to.
  void Link(const std::string& target, const std::string& relative, uid_t owner = 0) const {
    ASSERT_EQ(symlink(target.c_str(), Host(relative).c_str()), 0);
    ASSERT_EQ(lchown(Host(relative).c_str(), owner, owner), 0);
  }
};

TEST_F(GiveToUserTest, FollowsOnlyRootsLinksAndGivesNoFileWithASecondName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string path;      // given
    GiveResult expected;
    std::string target;    // whose owner is then looked at
    // A refused case names the file behind the link as its target and expects owner 0, so it shows
    // that the file was left alone and not only that the result was right.
    uid_t owner;           // the target's owner afterwards
  } cases[] = {
      {"root's file", [this] { PutFile("f", "x"); }, "f", GiveResult::kGiven, "f", kUser},
      {"a directory", [this] { MakeDir("d"); }, "d", GiveResult::kGiven, "d", kUser},
      {"the user's own file",
       [this] { PutFile("f", "x"); chown(Host("f").c_str(), kUser, kUser); }, "f",
       GiveResult::kAlreadyTheirs, "f", kUser},
      {"nothing there", [] {}, "none", GiveResult::kMissing, "none", 0},
      {"root's link to a file", [this] { PutFile("f", "x"); Link(Host("f"), "l"); }, "l",
       GiveResult::kGiven, "f", kUser},
      {"root's relative link to a directory on the way",
       [this] { MakeDir("d"); PutFile("d/f", "x"); Link("d", "l"); }, "l/f", GiveResult::kGiven,
       "d/f", kUser},
      {"another user's link to a file",
       [this] { PutFile("f", "x"); Link(Host("f"), "l", kOther); }, "l",
       GiveResult::kUntrustedLink, "f", 0},
      {"another user's link on the way",
       [this] { MakeDir("d"); PutFile("d/f", "x"); Link(Host("d"), "l", kOther); }, "l/f",
       GiveResult::kUntrustedLink, "d/f", 0},
      {"root's link to another user's link",
       [this] { PutFile("f", "x"); Link(Host("f"), "l2", kOther); Link(Host("l2"), "l"); }, "l",
       GiveResult::kUntrustedLink, "f", 0},
      {"a file with a second name",
       [this] { PutFile("f", "x"); link(Host("f").c_str(), Host("second").c_str()); }, "f",
       GiveResult::kHardLinked, "f", 0},
      {"a named pipe", [this] { mkfifo(Host("p").c_str(), 0644); }, "p", GiveResult::kNotAFile,
       "p", 0},
      {"a loop of root's links", [this] { Link(Host("b"), "a"); Link(Host("a"), "b"); }, "a",
       GiveResult::kFailed, "a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases reuse the names f, d and l, so each starts in an empty directory. The framework's
    // own set-up and tear-down still surround the whole loop.
    TearDown();
    SetUp();
    c.arrange();
    // A value that is neither root nor the user, so reading 0 after a gift shows that the call
    // filled in the former owner.
    uid_t former = 12345;
    HostFailure failure;
    EXPECT_EQ(GiveToUser(Host(c.path), kUser, kUser, former, failure), c.expected) << failure.why;
    EXPECT_EQ(OwnerOf(c.target), c.owner);
    if (c.expected == GiveResult::kGiven) {
      EXPECT_EQ(former, 0u);
    }
  }
}

}  // namespace
