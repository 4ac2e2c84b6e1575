#include "platform/host/user_accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (user != *member) return false;
  }
  return true;
}

bool BecomeUser(const UserAccount& account, std::string& why) {
  if (initgroups(account.name.c_str(), account.gid) == 0 && setgid(account.gid) == 0 &&
      setuid(account.uid) == 0)
    return true;
  why = std::strerror(errno);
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
