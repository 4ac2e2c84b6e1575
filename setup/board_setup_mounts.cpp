#include "setup/board_setup_mounts.h"

#include <string_view>

namespace {

bool IsNfs(const MountEntry& m) { return m.fsType == "nfs" || m.fsType == "nfs4"; }
bool IsSmb(const MountEntry& m) { return m.fsType == "cifs" || m.fsType == "smb3"; }

// An option of the mount or of the file system itself.
bool HasOption(const MountEntry& m, std::string_view name, std::string& value) {
  return MountOption(m.mountOptions, name, value) || MountOption(m.superOptions, name, value);
}

// FUSE file systems that answer record locks on each machine alone (their
// daemons take no lock on the server).
constexpr std::string_view kLocalLockFuse[] = {"fuse.sshfs", "fuse.rclone", "fuse.s3fs",
                                               "fuse.gcsfuse"};

}  // namespace

std::string LocksKeptPerMachine(const MountEntry& m) {
  for (std::string_view type : kLocalLockFuse)
    if (m.fsType == type) return std::string(type.substr(5)) + " keeps each machine's locks to itself";
  // sshfs mounted by an old mount helper: "fuse" with the source "sshfs#user@host:".
  if (m.fsType == "fuse" && m.source.starts_with("sshfs#"))
    return "sshfs keeps each machine's locks to itself";
  std::string value;
  if (IsNfs(m) && HasOption(m, "nolock", value)) return "mounted with nolock";
  // local_lock=flock keeps only flock() locks local: the nodes' record
  // locks still go to the server.
  if (IsNfs(m) && HasOption(m, "local_lock", value) && (value == "posix" || value == "all"))
    return "mounted with local_lock=" + value;
  if (IsSmb(m) && HasOption(m, "nobrl", value)) return "mounted with nobrl";
  if (m.fsType == "vboxsf" || m.fsType == "vmhgfs") return m.fsType + " keeps each machine's locks to itself";
  return "";
}

bool MayBeShared(const MountEntry& m) {
  return IsNfs(m) || IsSmb(m) || m.fsType == "ceph" || m.fsType == "glusterfs" ||
         m.fsType == "fuse" || m.fsType.starts_with("fuse.") || m.fsType == "9p" ||
         m.fsType == "vboxsf" || m.fsType == "vmhgfs";
}

void CheckLocksShared(SetupLines& lines, const std::string& home) {
  MountEntry mount;
  HostFailure failure;
  if (!MountOfPath(home, mount, failure)) return;  // the home's own check names what is wrong
  std::string on = mount.fsType + " (" + mount.source + " on " + mount.mountPoint + ")";
  std::string kept = LocksKeptPerMachine(mount);
  if (!kept.empty()) {
    Warn(lines, "home directory " + home + " is on " + on + ", whose record locks are not " +
                    "shared between machines (" + kept + "): nodes on two machines would " +
                    "split the lists; run every node of this board on one machine, or put the " +
                    "home on a file system that shares its locks (GlusterFS, NFSv4 with locks, " +
                    "CephFS)");
  } else if (MayBeShared(mount)) {
    Say(lines, "home directory " + home + " is on " + on + ": for nodes on several machines, " +
                   "prove that they see each other's locks: dialroll-setup --hold-lock 60 " +
                   home + " on one, dialroll-setup --probe-lock " + home + " on another");
  }
}
