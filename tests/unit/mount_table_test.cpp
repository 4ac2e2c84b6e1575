// The mount table read as the kernel writes it, the mount that holds a
// path, and which file systems keep their record locks to each machine.
#include <gtest/gtest.h>

#include "setup/board_setup_mounts.h"
#include "platform/files/mount_table.h"

namespace {

const char kTable[] =
    "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "30 22 0:27 / /srv rw master:3 - tmpfs tmpfs rw,size=100k\n"
    "31 30 0:52 / /srv/bbs rw,nosuid,nodev,relatime shared:7 - fuse.sshfs "
    "bbs@hub:/srv/bbs rw,user_id=0,group_id=0\n"
    "32 22 0:53 /export /srv/bbs\\040two rw - nfs4 hub:/export "
    "rw,vers=4.2,local_lock=none,addr=10.0.0.1\n"
    "not a mount line\n"
    "33 31 0:54 / /srv/bbs rw - fuse.glusterfs hub:/vol rw,allow_other\n";

TEST(MountTable, ParsesEveryFieldAndUnescapesTheMountPoint) {
  std::vector<MountEntry> t = ParseMountInfo(kTable);
  // The table has six lines; the one that is no mount line is dropped and doesn't end the parse,
  // so the entry behind it is still there as the fifth.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[2].major, 0u);
  EXPECT_EQ(t[2].minor, 52u);
  EXPECT_EQ(t[2].mountPoint, "/srv/bbs");
  EXPECT_EQ(t[2].mountOptions, "rw,nosuid,nodev,relatime");
  EXPECT_EQ(t[2].fsType, "fuse.sshfs");
  EXPECT_EQ(t[2].source, "bbs@hub:/srv/bbs");
  EXPECT_EQ(t[2].superOptions, "rw,user_id=0,group_id=0");
  EXPECT_EQ(t[3].mountPoint, "/srv/bbs two");
  MountEntry e;
  // Each line breaks one rule: empty, a field missing at the end, a field too many, a device
  // without its colon, a mount point that isn't absolute, a mount id that is no number.
  for (const char* bad : {"", "1 2 3:4 / /x rw - ext4 /dev/x",  // no super options
                          "1 2 3:4 / /x rw - ext4 /dev/x rw extra",
                          "1 2 34 / /x rw - ext4 /dev/x rw", "1 2 3:4 / x rw - ext4 /dev/x rw",
                          "a 2 3:4 / /x rw - ext4 /dev/x rw"})
    EXPECT_FALSE(ParseMountInfoLine(bad, e)) << bad;
}

TEST(MountTable, TheLongestMountPointHoldsAPathTheDeviceFirst) {
  std::vector<MountEntry> t = ParseMountInfo(kTable);
  // With haveDevice false the device numbers play no part. With it true they choose between mounts
  // on one path: 0:52 finds the sshfs mount beneath the glusterfs one, while 8:1 matches no entry
  // and the path alone decides.
  struct Case {
    const char* path;
    bool haveDevice;
    unsigned major, minor;
    const char* type;
  } cases[] = {
      {"/srv/bbs/text", false, 0, 0, "fuse.glusterfs"},  // the one mounted on top
      {"/srv/bbs", true, 0, 52, "fuse.sshfs"},           // the device says which
      {"/srv/bbsx", false, 0, 0, "tmpfs"},               // a name, not a prefix
      {"/srv/bbs two/a", true, 0, 53, "nfs4"},
      {"/srv/bbs/a", true, 8, 1, "fuse.glusterfs"},      // no mount of that device
      {"/", true, 254, 1, "ext4"},
  };
  for (const Case& c : cases) {
    MountEntry m;
    ASSERT_TRUE(MountHolding(t, c.path, c.haveDevice, c.major, c.minor, m)) << c.path;
    EXPECT_EQ(m.fsType, c.type) << c.path;
  }
  MountEntry m;
  // A relative path lies under no mount point, not even "/", so there is no entry to give.
  EXPECT_FALSE(MountHolding(t, "relative", false, 0, 0, m));
}

TEST(MountTable, FileSystemsThatKeepTheirLocksToEachMachine) {
  // The two answers are separate: glusterfs may be shared yet doesn't keep its locks to one
  // machine. For nfs4, local_lock=flock isn't enough, since it leaves record locks with the
  // server; posix and all do cover them.
  struct Case {
    const char* type;
    const char* source;
    const char* super;
    const char* options;
    bool kept;
    bool shared;
  } cases[] = {
      {"fuse.sshfs", "u@h:/b", "rw", "rw", true, true},
      {"fuse", "sshfs#u@h:/b", "rw", "rw", true, true},
      {"nfs", "h:/b", "rw,vers=3,nolock,addr=1.2.3.4", "rw", true, true},
      {"nfs4", "h:/b", "rw,vers=4.2,local_lock=posix", "rw", true, true},
      {"nfs4", "h:/b", "rw,vers=4.2,local_lock=all", "rw", true, true},
      {"nfs4", "h:/b", "rw,vers=4.2,local_lock=flock", "rw", false, true},
      {"nfs4", "h:/b", "rw,vers=4.2,local_lock=none", "rw", false, true},
      {"nfs4", "h:/b", "rw,nolockd", "rw", false, true},  // an option's name, whole
      {"cifs", "//h/b", "rw,nobrl", "rw", true, true},
      {"fuse.glusterfs", "h:/v", "rw,allow_other", "rw", false, true},
      {"ceph", "1.2.3.4:/", "rw,name=admin", "rw", false, true},
      {"ext4", "/dev/sda1", "rw,nolock", "rw", false, false},  // not NFS
      {"tmpfs", "tmpfs", "rw", "rw", false, false},
  };
  for (const Case& c : cases) {
    MountEntry m;
    m.fsType = c.type;
    m.source = c.source;
    m.superOptions = c.super;
    m.mountOptions = c.options;
    // The answer is a text, and an empty one means that the locks aren't kept per machine.
    EXPECT_EQ(!LocksKeptPerMachine(m).empty(), c.kept) << c.type << " " << c.super;
    EXPECT_EQ(MayBeShared(m), c.shared) << c.type;
  }
}

}  // namespace
