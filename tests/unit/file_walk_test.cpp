// The walk on descriptors: each part found as it stands (case aside), a
// link followed or refused by whose it is and who may write where it stands.
#include "platform/files/file_walk.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_failure.h"
#include "platform/files/file_owner.h"

namespace {

constexpr uid_t kOtherUser = 54321;  // no account: neither this process's user nor root

// The helpers are made public because the table's functions and Chain work on the test from
// outside the class.
class FileWalkTest : public FileFixture {
 public:
  using FileFixture::Host;
  using FileFixture::MakeDir;
  // Puts a/b/c.txt into the fresh directory, the tree that most of the walks below start from.
  void SetUp() override {
    FileFixture::SetUp();
    MakeDir("a");
    MakeDir("a/b");
    PutFile("a/b/c.txt", "c\r\n");
  }
  void TearDown() override { FileFixture::TearDown(); }
  // The target is stored as given: a relative one is resolved from the directory that holds the
  // link, so a link inside a/b names its neighbour without the path.
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), Host(name).c_str()), 0) << name;
  }
  // Gives the link to another user (root alone may).
  void GiveLink(const std::string& name, uid_t uid) const {
    // A group of -1 leaves the group as it is, and lchown changes the link instead of its target.
    ASSERT_EQ(lchown(Host(name).c_str(), uid, static_cast<gid_t>(-1)), 0) << name;
  }
};

// The fields exists and ends are compared only when error is 0. The end of the path is enough,
// since the directory before it differs from run to run.
struct WalkCase {
  const char* what;
  std::function<void(FileWalkTest&)> plant;
  const char* path;     // below the fixture's directory
  int error;            // the walk's DOS error
  bool exists;
  const char* ends;     // where the walk ended (the end of its path)
  bool needsRoot;
};

// A group with a user in it other than this process's user and root (the
// daemon user's own group), and a group nobody is in.
gid_t GroupWithOthers() {
  // Gives -1 when there is no daemon account or when this process runs as it, for then the group
  // would not prove to have another user in it.
  const passwd* daemon = getpwnam("daemon");
  return daemon != nullptr && daemon->pw_uid != geteuid() ? daemon->pw_gid : static_cast<gid_t>(-1);
}

// Tries the ids from 47000 up to 47999 and gives -1 if none is free. An id without a group entry
// can still be the primary group of an account, so the accounts are searched too.
gid_t GroupOfNobody() {
  for (gid_t gid = 47000; gid < 48000; ++gid) {
    if (getgrgid(gid) != nullptr) continue;
    bool primary = false;
    // Rewinds the list of accounts for each candidate, as the loop below reads it to its end.
    setpwent();
    while (const passwd* p = getpwent()) primary |= p->pw_gid == gid;
    endpwent();
    if (!primary) return gid;
  }
  return static_cast<gid_t>(-1);
}

// Makes links that each point to the one before: chain0 leads to the file, chain1 to chain0, and
// so on. The name returned is the last one made, so 40 links are entered at chain39.
std::string Chain(FileWalkTest& t, int links) {
  std::string last = "a/b/c.txt";
  for (int i = 0; i < links; ++i) {
    std::string name = "chain" + std::to_string(i);
    t.Link(last, name);
    last = name;
  }
  return last;
}

TEST_F(FileWalkTest, WalksEachPartAndJudgesEveryLinkOnTheWay) {
  auto none = [](FileWalkTest&) {};
  // Builds the function that plants a link of the other user in a directory of the given mode.
  // Mode and target are captured by value because the returned function runs after this call has
  // ended.
  auto othersLinkIn = [](mode_t mode, const char* linkTo) {
    return [mode, linkTo](FileWalkTest& t) {
      t.MakeDir("open");
      // The mode is set afterwards because MakeDir creates with 0755, which gives others no right
      // to write.
      chmod(t.Host("open").c_str(), mode);
      t.Link(t.Host(linkTo), "open/l");
      t.GiveLink("open/l", kOtherUser);
    };
  };
  // A name not found as the last part is no error, since it may be about to be created; a
  // directory part not found gives 3. A refused link gives 5, also when it dangles. The two chains
  // mark the limit: 40 links are followed, 41 give 3.
  const WalkCase cases[] = {
      {"each part a directory", none, "a/b/c.txt", 0, true, "/a/b/c.txt", false},
      {"a missing last part is the name to create", none, "a/b/new.txt", 0, false,
       "/a/b/new.txt", false},
      {"a missing directory part", none, "a/zz/c.txt", 3, false, "", false},
      {"a file as a directory part", none, "a/b/c.txt/d", 3, false, "", false},
      {"a case-insensitive match in each part", none, "A/B/C.TXT", 0, true, "/a/b/c.txt", false},
      {"a link of the user's own as the last part", [](FileWalkTest& t) { t.Link("a/b/c.txt", "own"); },
       "own", 0, true, "/a/b/c.txt", false},
      {"a link of the user's own as a directory part",
       [](FileWalkTest& t) { t.Link(t.Host("a/b"), "dirlink"); }, "dirlink/c.txt", 0, true,
       "/a/b/c.txt", false},
      {"a link found by the case-insensitive match",
       [](FileWalkTest& t) { t.Link("a/b/c.txt", "Own"); }, "OWN", 0, true, "/a/b/c.txt", false},
      {"a dangling link of the user's own: its target to create",
       [](FileWalkTest& t) { t.Link("a/b/made.txt", "dangling"); }, "dangling", 0, false,
       "/a/b/made.txt", false},
      {"a chain of 40 links", [](FileWalkTest& t) { Chain(t, 40); }, "chain39", 0, true,
       "/a/b/c.txt", false},
      {"a chain of 41 links", [](FileWalkTest& t) { Chain(t, 41); }, "chain40", 3, false, "",
       false},
      {"another's link in a directory only the user may write", othersLinkIn(0755, "a/b/c.txt"),
       "open/l", 0, true, "/a/b/c.txt", true},
      {"another's link in a directory others may write", othersLinkIn(0777, "a/b/c.txt"),
       "open/l", 5, false, "", true},
      {"another's link in a sticky directory others may write", othersLinkIn(01777, "a/b/c.txt"),
       "open/l", 5, false, "", true},
      {"another's link as a directory part", othersLinkIn(01777, "a/b"), "open/l/c.txt", 5,
       false, "", true},
      {"another's dangling link", othersLinkIn(0777, "a/b/made.txt"), "open/l", 5, false, "",
       true},
      {"another's link at the second hop of a chain",
       [othersLinkIn](FileWalkTest& t) {
         // The first hop is a link of the user's own and would be followed; the refusal has to
         // come from the second, so the check can't stop at the name that was asked for.
         othersLinkIn(0777, "a/b/c.txt")(t);
         t.Link("open/l", "first");
       },
       "first", 5, false, "", true},
      {"another's link in another's directory",
       [](FileWalkTest& t) {
         t.MakeDir("theirs");
         t.Link(t.Host("a/b/c.txt"), "theirs/l");
         t.GiveLink("theirs/l", kOtherUser);
         chown(t.Host("theirs").c_str(), kOtherUser, static_cast<gid_t>(-1));
       },
       "theirs/l", 5, false, "", true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Passes over this row alone, so the rows that need no root are still checked for an ordinary
    // user.
    if (c.needsRoot && geteuid() != 0) continue;  // only root gives a link to another user
    // Several rows plant the same names, such as open/l, so each gets a fresh tree.
    TearDown();
    SetUp();
    c.plant(*this);
    WalkedName w;
    EXPECT_EQ(WalkPath(Host(c.path), w), c.error);
    if (c.error != 0) {
      // After an error no directory is held, which a negative descriptor shows.
      EXPECT_LT(w.dir, 0);
      continue;
    }
    EXPECT_EQ(w.exists, c.exists);
    EXPECT_TRUE(w.path.ends_with(c.ends)) << w.path;
    // With the default way of walking a link is resolved, so the walk must not end on one.
    EXPECT_FALSE(w.exists && S_ISLNK(w.st.st_mode));
    struct stat byName, byWalk;
    // Cuts the last name off the path and looks up the rest by name, then compares it with the
    // descriptor the walk holds. The same inode shows that path and descriptor agree.
    ASSERT_EQ(stat(w.path.substr(0, w.path.rfind('/')).c_str(), &byName), 0);
    ASSERT_EQ(fstat(w.dir, &byWalk), 0);
    EXPECT_EQ(byName.st_ino, byWalk.st_ino) << "the directory held is the one the path ends in";
  }
}

// Tests the rule alone on a hand-made stat structure: nothing is put on disk, so root isn't needed
// for owners other than this process's user.
TEST_F(FileWalkTest, GroupWriteCountsOnlyWhenTheGroupHasAnotherMember) {
  gid_t withOthers = GroupWithOthers(), ofNobody = GroupOfNobody();
  if (withOthers == static_cast<gid_t>(-1) || ofNobody == static_cast<gid_t>(-1))
    GTEST_SKIP() << "needs the daemon user's group and a group nobody is in";
  struct RuleCase {
    const char* what;
    uid_t linkOwner;
    uid_t dirOwner;
    gid_t dirGroup;
    mode_t dirMode;
    bool planted;
  };
  uid_t me = geteuid();
  // A link of the user's own or of root passes wherever it stands. For another's link the
  // directory decides: it counts as planted when the directory belongs to another user, when
  // others may write there, or when its group may write and has another member. The sticky bit
  // changes nothing.
  const RuleCase cases[] = {
      {"the user's own link anywhere", me, kOtherUser, withOthers, 01777, false},
      {"root's link anywhere", 0, kOtherUser, withOthers, 0777, false},
      {"another's link, only the user may write", kOtherUser, me, ofNobody, 0755, false},
      {"another's link, group-writable, no other member", kOtherUser, me, ofNobody, 0775, false},
      {"another's link, group-writable, another member", kOtherUser, me, withOthers, 0775, true},
      {"another's link, group member may not write", kOtherUser, me, withOthers, 0755, false},
      {"another's link, others may write", kOtherUser, me, ofNobody, 0757, true},
      {"another's link, sticky and others may write", kOtherUser, me, ofNobody, 01777, true},
      {"another's link in another's directory", kOtherUser, kOtherUser, ofNobody, 0755, true},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only owner, group and mode are filled in; the rest stays zero.
    struct stat dir = {};
    dir.st_uid = c.dirOwner;
    dir.st_gid = c.dirGroup;
    dir.st_mode = S_IFDIR | c.dirMode;
    EXPECT_EQ(LinkMayBePlanted(c.linkOwner, dir), c.planted);
  }
}

TEST_F(FileWalkTest, AGroupWritableDirectoryOfAGroupWithOthersRefusesTheirLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a link and a directory to others";
  gid_t withOthers = GroupWithOthers(), ofNobody = GroupOfNobody();
  if (withOthers == static_cast<gid_t>(-1) || ofNobody == static_cast<gid_t>(-1))
    GTEST_SKIP() << "needs the daemon user's group and a group nobody is in";
  // The same directory and link twice, with only the group differing: the link is refused with 5
  // when the group has another member and followed when it has none.
  for (gid_t group : {withOthers, ofNobody}) {
    SCOPED_TRACE(group == withOthers ? "a group with another member" : "a group of nobody");
    TearDown();
    SetUp();
    MakeDir("shared");
    ASSERT_EQ(chown(Host("shared").c_str(), 0, group), 0);
    // Gives the group the right to write, without which the two groups would give the same result.
    chmod(Host("shared").c_str(), 0775);
    Link(Host("a/b/c.txt"), "shared/l");
    GiveLink("shared/l", kOtherUser);
    WalkedName w;
    EXPECT_EQ(WalkPath(Host("shared/l"), w), group == withOthers ? 5 : 0);
  }
}

TEST_F(FileWalkTest, OpenJudgesANameThatBecameALinkAfterTheWalk) {
  PutFile("a/b/other.txt", "other\r\n");
  WalkedName w;
  // The walk sees a plain file; the name is turned into a link only afterwards, so the open has to
  // judge it anew and can't rely on what the walk found.
  ASSERT_EQ(WalkPath(Host("a/b/c.txt"), w), 0);
  ASSERT_EQ(unlink(Host("a/b/c.txt").c_str()), 0);
  Link("other.txt", "a/b/c.txt");
  int fd = -1;
  ASSERT_EQ(WalkOpen(w, O_RDONLY, 0, fd), 0) << "the user's own link is followed";
  // Zeroed and longer than the 7 bytes expected, so the text read is terminated for the
  // comparison.
  char bytes[16] = {};
  EXPECT_EQ(read(fd, bytes, sizeof bytes), 7);
  EXPECT_STREQ(bytes, "other\r\n");
  close(fd);
  // Returns instead of skipping, because the half that any user can run has already been checked.
  if (geteuid() != 0) return;
  ASSERT_EQ(WalkPath(Host("a/b/other.txt"), w), 0);
  // With others allowed to write in a/b, the other user's link planted there next counts as one to
  // refuse.
  chmod(Host("a/b").c_str(), 0777);
  ASSERT_EQ(unlink(Host("a/b/other.txt").c_str()), 0);
  Link(Host("a/b/c.txt"), "a/b/other.txt");
  GiveLink("a/b/other.txt", kOtherUser);
  EXPECT_EQ(WalkOpen(w, O_WRONLY | O_CREAT, 0666, fd), 5) << "another's link is not";
  // The variable still held the number of the descriptor closed above, so -1 shows that a failed
  // open resets it.
  EXPECT_EQ(fd, -1);
}

TEST_F(FileWalkTest, APipeNobodyReadsGives5AndNothingWaits) {
  ASSERT_EQ(mkfifo(Host("a/b/pipe").c_str(), 0644), 0);
  WalkedName w;
  ASSERT_EQ(WalkPath(Host("a/b/pipe"), w), 0);
  int fd = -1;
  // A plain open of a pipe for writing would wait until somebody reads it; here it must come back
  // at once with 5.
  EXPECT_EQ(WalkOpen(w, O_WRONLY, 0, fd), 5);
  ASSERT_EQ(WalkOpen(w, O_RDONLY, 0, fd), 0) << "a reader waits for no writer";
  close(fd);
}

TEST_F(FileWalkTest, RemovesTheNameInTheDirectoryWalked) {
  Link("a/b/c.txt", "own");
  WalkedName w;
  // Stops at the link itself instead of following it, so that the removal below takes away the
  // link's own name.
  ASSERT_EQ(WalkPath(Host("own"), w, WalkLast::AsItStands), 0);
  EXPECT_TRUE(S_ISLNK(w.st.st_mode));
  EXPECT_EQ(WalkRemove(w), 0);
  // Only the directory a from the set-up is left, so the link is gone and nothing else was
  // touched.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(FileBytes("a/b/c.txt"), "c\r\n") << "the link's target stays";
}

}  // namespace

namespace {

// While the nodes' lock is held, a directory once walked is kept: a name
// in it is found there, though the path now leads to another directory.
TEST_F(FileWalkTest, KeptDirectoryIsTheOneFirstWalked) {
  MakeDir("home");
  PutFile("home/dlroll.!sc", "first\r\n");
  // Must be on before the first walk, since that is the walk whose directory is kept.
  WalkKeepDirectories(true);
  WalkedName first;
  ASSERT_EQ(WalkPath(Host("home/dlroll.!sc"), first), 0);
  // The directory held is the same one under its new name, while the old path is about to lead to
  // a new directory with a file of the same name.
  ASSERT_EQ(rename(Host("home").c_str(), Host("moved").c_str()), 0);
  MakeDir("home");
  PutFile("home/dlroll.!sc", "planted\r\n");
  WalkedName again;
  ASSERT_EQ(WalkPath(Host("home/dlroll.!sc"), again), 0);
  int fd = -1;
  ASSERT_EQ(WalkOpen(again, O_RDONLY, 0, fd), 0);
  char bytes[16] = {};
  // The two files differ in length, 7 bytes against 9, so the count alone tells which one was
  // opened. One byte less than the buffer is read, which leaves a zero at the end for the
  // comparison.
  EXPECT_EQ(read(fd, bytes, sizeof bytes - 1), 7);
  EXPECT_STREQ(bytes, "first\r\n");
  close(fd);
  // Let go, the path is walked anew.
  WalkKeepDirectories(false);
  WalkedName fresh;
  ASSERT_EQ(WalkPath(Host("home/dlroll.!sc"), fresh), 0);
  ASSERT_EQ(WalkOpen(fresh, O_RDONLY, 0, fd), 0);
  EXPECT_EQ(read(fd, bytes, sizeof bytes - 1), 9);
  close(fd);
}

// A link followed from where the walk stopped, with no name looked up
// again: its target, or that it leads nowhere.
TEST_F(FileWalkTest, FollowGoesOnFromTheLinkTheWalkStoppedAt) {
  Link(Host("a/b/c.txt"), "to-c");
  Link(Host("a/b/none.txt"), "to-nothing");
  WalkedName w;
  // The walk stops at the link with its directory held, which is the state WalkFollow goes on
  // from.
  ASSERT_EQ(WalkPath(Host("to-c"), w, WalkLast::AsItStands), 0);
  ASSERT_TRUE(S_ISLNK(w.st.st_mode));
  ASSERT_EQ(WalkFollow(w), 0);
  EXPECT_TRUE(w.exists && S_ISREG(w.st.st_mode));
  EXPECT_TRUE(w.path.ends_with("a/b/c.txt")) << w.path;
  ASSERT_EQ(WalkFollow(w), 0) << "a name that is no link stays";
  EXPECT_TRUE(w.path.ends_with("a/b/c.txt"));
  // Both names are links; only the one whose target doesn't exist counts as leading nowhere.
  EXPECT_TRUE(IsLinkToNothing(Host("to-nothing")));
  EXPECT_FALSE(IsLinkToNothing(Host("to-c")));
}

// The looks of the home's set-up (what a file is, whether it may be
// written, a link to nothing, the read-only attribute, a directory's
// names) walk as the opens do: through another user's link in a directory
// others may write they learn nothing of what it points at.
TEST_F(FileWalkTest, LooksAtAPathRefuseALinkAnotherUserMayHavePlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a link to another user";
  MakeDir("open");
  ASSERT_EQ(chmod(Host("open").c_str(), 0777), 0);
  // Makes the target read-only, so the attribute would show if a look went through the link; the
  // check at the file itself below finds it set.
  ASSERT_EQ(chmod(Host("a/b/c.txt").c_str(), 0444), 0);
  Link(Host("a/b/c.txt"), "open/file");
  Link(Host("a/b/none.txt"), "open/nothing");
  Link(Host("a/b"), "open/dir");
  // The links are made by root and then given away; as root's own they would be followed.
  for (const char* name : {"open/file", "open/nothing", "open/dir"}) GiveLink(name, kOtherUser);
  EXPECT_FALSE(LookAt(Host("open/file")).found);
  EXPECT_TRUE(LookAt(Host("open/file")).failure.denied);
  EXPECT_TRUE(LookAtItself(Host("open/file")).link) << "the link itself is there to see";
  EXPECT_FALSE(HasReadOnlyAttribute(Host("open/file")));
  EXPECT_FALSE(MayReadAndWrite(Host("open/file")));
  // The link does lead nowhere, yet the answer is no, because a refused link isn't followed far
  // enough to tell.
  EXPECT_FALSE(IsLinkToNothing(Host("open/nothing")));
  EXPECT_FALSE(IsDirectory(Host("open/dir")));
  EXPECT_TRUE(DirectoryNames(Host("open/dir")).empty());
  // The same looks at the files themselves.
  EXPECT_TRUE(HasReadOnlyAttribute(Host("a/b/c.txt")));
  EXPECT_TRUE(IsDirectory(Host("a/b")));
  EXPECT_EQ(DirectoryNames(Host("a/b")), std::vector<std::string>{"c.txt"});
}

}  // namespace
