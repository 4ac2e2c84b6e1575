/*
 * Looks up users and groups in the system's databases and moves a root process over to another
 * user. BecomeOwnerOf reads the owner from the home directory, then goes through BecomeUser, or
 * through BecomeUnnamed when that owner has no account. Both change the groups first and the user
 * id last.
 */
#include "platform/host/user_accounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file_walk.h"

namespace {

// Copies the name into a string, because a later getpwnam or getpwuid may overwrite the record the
// library returned.
UserAccount AccountOf(const passwd& entry) {
  return {entry.pw_uid, entry.pw_gid, entry.pw_name};
}

}  // namespace

bool FindUser(const std::string& name, UserAccount& account) {
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) return false;
  account = AccountOf(*entry);
  return true;
}

UserAccount CurrentUser() {
  uid_t uid = geteuid();
  const passwd* entry = getpwuid(uid);
  if (entry != nullptr) return AccountOf(*entry);
  // A user id without an entry still gives a full account, its number as the name: 1005 becomes
  // "1005".
  return {uid, getegid(), std::to_string(uid)};
}

uid_t EffectiveUserId() { return geteuid(); }

gid_t EffectiveGroupId() { return getegid(); }

std::string UserName(uid_t uid) {
  std::string name;
  return FindUserName(uid, name) ? name : std::to_string(uid);
}

bool FindUserName(uid_t uid, std::string& name) {
  const passwd* entry = getpwuid(uid);
  if (entry == nullptr) return false;
  name = entry->pw_name;
  return true;
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

bool IsPrivateGroup(gid_t gid, uid_t uid) {
  const group* entry = getgrgid(gid);
  if (entry == nullptr) return false;
  std::string user = UserName(uid);
  if (user != entry->gr_name) return false;
  // An empty member list passes, and so does one naming only the user; for user ann, the list
  // "ann, bob" fails at bob.
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (user != *member) return false;
  }
  return true;
}

bool BecomeUser(const UserAccount& account, HostFailure& failure) {
  // setuid comes last because the two group calls need the root rights it gives up. A failure
  // stops the chain but doesn't undo earlier steps, so the groups may have changed already.
  if (initgroups(account.name.c_str(), account.gid) == 0 && setgid(account.gid) == 0 &&
      setuid(account.uid) == 0)
    return true;
  failure = HostFailureOf(errno);
  return false;
}

bool IsLoginShell(const std::string& path) {
  bool listed = false;
  setusershell();
  for (const char* shell = getusershell(); shell != nullptr && !listed; shell = getusershell())
    listed = path == shell;
  endusershell();
  return listed;
}

namespace {

// An owner the password file does not know: that user id, the home's
// group, no other groups.
bool BecomeUnnamed(uid_t uid, gid_t gid, HostFailure& failure) {
  // Without setgroups the process would keep root's supplementary groups under the new user id.
  if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

}  // namespace

bool BecomeOwnerOf(const std::string& home, HostFailure& failure) {
  if (geteuid() != 0) return true;
  WalkedName w;
  if (WalkPath(home, w) != 0 || !w.exists) return true;
  int fd = -1;
  if (WalkOpen(w, O_PATH | O_DIRECTORY, 0, fd) != 0) return true;
  close(fd);
  uid_t owner = w.st.st_uid;
  if (owner == 0) return true;
  const passwd* entry = getpwuid(owner);
  bool became = entry != nullptr ? BecomeUser(AccountOf(*entry), failure)
                                 : BecomeUnnamed(owner, w.st.st_gid, failure);
  // UserName falls back to the number, so an owner without an account reads "cannot become 1005,
  // the owner of ...".
  if (!became)
    failure.why = "cannot become " + UserName(owner) + ", the owner of " + home + ": " + failure.why;
  return became;
}
