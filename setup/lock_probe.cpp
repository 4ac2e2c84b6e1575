/*
 * Takes the nodes' lock of a home from the command line, either to hold it for a time or to see
 * whether it is held. Both commands call ActAsHomeOwner before they open anything, then OpenLock,
 * which reads the sharing from the plain list and so fails without it. HoldNodesLock goes on
 * through TakeListLock and ReleaseListLock; ProbeNodesLock makes a single try on the descriptor
 * OpenLock gave it.
 */
#include "setup/lock_probe.h"

#include <cstdio>

#include "adder/list_store.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"
#include "platform/files/host_paths.h"
#include "platform/host/machine_clock.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"

namespace {

// Always true, so this callback never cuts short the wait in TakeListLock.
bool KeepWaiting() { return true; }

void Refuse(const std::string& what, const std::string& why) {
  ToolDiagnostic(kSetupProgram, what + ": " + why);
}

// Run by root on a home another user owns, the lock is taken as that user,
// as the doors take it: a lock file root made would be closed to them.
bool ActAsHomeOwner(const std::string& home) {
  PathFacts facts = LookAt(home);
  if (!facts.found || !facts.directory) {
    Refuse(home, facts.found ? "not a directory" : facts.failure.why);
    return false;
  }
  // Only root can become another user; anyone else goes on as they are, and the opens that follow
  // show whether that is enough.
  if (EffectiveUserId() != 0 || facts.owner == 0) return true;
  UserAccount owner;
  std::string name;
  HostFailure failure;
  if (!FindUserName(facts.owner, name) || !FindUser(name, owner)) {
    Refuse(home, "belongs to user id " + std::to_string(facts.owner) +
                     ", who has no name on this system");
    return false;
  }
  if (!BecomeUser(owner, failure)) {
    Refuse(home, "can't become " + name + ", its owner: " + failure.why);
    return false;
  }
  return true;
}

ListFiles FilesOf(const std::string& home) {
  return ListFilesIn(MakeCounted(home + "\\"));
}

// Opens the lock file as a door does (made when missing), with the
// sharing of the plain list; says why not on standard error.
bool OpenLock(const ListFiles& files, ListSharing& sharing, int& fd) {
  FileFailure err = ListSharingOf(View(files.lists[0]), sharing);
  std::string lock = HostPathOf(View(files.lock));
  if (err != 0) {
    Refuse(HostPathOf(View(files.lists[0])),
           FailureReason(err) + " (the doors' lists: dialroll-setup HOME TEXTDIR makes them)");
    return false;
  }
  // When this succeeds, `fd` is the caller's to close.
  err = PrivateOpenLock(View(files.lock), sharing, fd);
  if (err != 0) Refuse(lock, FailureReason(err));
  return err == 0;
}

}  // namespace

int HoldNodesLock(const std::string& home, long seconds) {
  if (!ActAsHomeOwner(home)) return 1;
  ListFiles files = FilesOf(home);
  ListSharing sharing;
  int probe = -1;
  // Opened first so that a missing list or unusable lock file is refused with its reason;
  // TakeListLock fills a descriptor of its own.
  if (!OpenLock(files, sharing, probe)) return 1;
  DosClose(probe);
  int fd = -1;
  std::string lock = HostPathOf(View(files.lock));
  FileFailure err = TakeListLock(files.lock, sharing, KeepWaiting, fd);
  if (err != 0) {
    Refuse(lock, FailureReason(err));
    return 1;
  }
  std::printf("holding the nodes' lock %s for %ld seconds\n", lock.c_str(), seconds);
  // Without the flush a piped output could show this line only after the lock is gone, too late to
  // start the probe elsewhere.
  std::fflush(stdout);
  // For 2 seconds `left` runs 2000, 1000, 0, which makes two sleeps; for 0 the lock is let go at
  // once.
  for (long left = seconds * 1000; left > 0; left -= 1000) SleepMs(left < 1000 ? int(left) : 1000);
  ReleaseListLock(fd);
  std::printf("let go of the nodes' lock %s\n", lock.c_str());
  return 0;
}

int ProbeNodesLock(const std::string& home) {
  if (!ActAsHomeOwner(home)) return kProbeCantLook;
  ListFiles files = FilesOf(home);
  ListSharing sharing;
  int fd = -1;
  if (!OpenLock(files, sharing, fd)) return kProbeCantLook;
  std::string lock = HostPathOf(View(files.lock));
  bool taken = false;
  FileFailure err = DosTryLockExclusive(fd, taken);
  DosClose(fd);  // lets go of it at once when it was taken
  // An error is kept apart from a lock that is merely held: the latter gives no error and leaves
  // `taken` false.
  if (err != 0) {
    Refuse(lock, "can't be locked: " + FailureReason(err));
    return kProbeCantLook;
  }
  if (!taken) {
    std::printf("the nodes' lock %s is held by another node: this machine sees it\n",
                lock.c_str());
    return kProbeHeld;
  }
  std::printf("the nodes' lock %s is free: no node holds it that this machine can see; if "
              "dialroll-setup --hold-lock holds it on another machine now, the machines do not "
              "share their locks and nodes on both would split the lists\n",
              lock.c_str());
  return kProbeFree;
}
