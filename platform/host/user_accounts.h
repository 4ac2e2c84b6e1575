#pragma once
// The system's users and groups, by name and by number, and the one step a
// tool run by root takes to do the rest of its work as another user.
#include <sys/types.h>

#include <string>

#include "platform/files/host_failure.h"

struct UserAccount {
  uid_t uid = 0;
  gid_t gid = 0;  // the user's own group, as the password file gives it
  std::string name;
};

// False when the system has no user of that name.
bool FindUser(const std::string& name, UserAccount& account);
// The user this process acts as (its effective user id).
UserAccount CurrentUser();
// The user and group this process acts as (its effective ids), without a
// look at the system's users.
uid_t EffectiveUserId();
gid_t EffectiveGroupId();
// The user's or group's name, or its number when the system has no name.
std::string UserName(uid_t uid);
// The user's name; false when the system has no name for `uid`.
bool FindUserName(uid_t uid, std::string& name);
std::string GroupName(gid_t gid);
// True when `gid` is the private group of user `uid`: named as the user,
// with nobody else a member, so that its write bit lets in that user alone.
bool IsPrivateGroup(gid_t gid, uid_t uid);
// True when `path` is a login shell: listed in /etc/shells (getusershell),
// as a system user's /usr/sbin/nologin or /bin/false is not.
bool IsLoginShell(const std::string& path);
// Gives up root for good: takes the user's supplementary groups, group and
// user id (initgroups, setgid, setuid). False with the system's reason
// when a step fails.
bool BecomeUser(const UserAccount& account, HostFailure& failure);

// Root on a home that another user owns takes that user's identity for
// good (BecomeUser: user id, group id and that user's groups from the
// password and group files) before anything of the home is opened: what
// root could do there, the home's owner could plant for root to do. The
// home (a host path) is walked and its owner told by its descriptor.
// Anyone else, or root on a home of root's own or one that can't be
// walked (the first open then fails as it would), changes nothing. An
// owner with no account becomes that user id with the home's group and no
// other groups (setgroups(0), setgid, setuid). False with the reason when
// the change fails: the caller
// must stop, since it would go on as root.
bool BecomeOwnerOf(const std::string& home, HostFailure& failure);
