/*
 * Answers from the account database in two steps: the group entry's member list first, then a scan
 * of the accounts for one whose primary group it is, run only when the list names nobody else.
 */
#include "platform/files/group_members.h"

#include <grp.h>
#include <pwd.h>

#include <vector>

namespace {

struct Answer {
  gid_t gid;
  uid_t me;
  bool others;
};
std::vector<Answer> answers;

bool Other(uid_t uid, uid_t me) { return uid != me && uid != 0; }

// A listed member with no account is counted as another user: an account
// of that name may come later.
bool ListedOther(const group& entry, uid_t me) {
  for (char** member = entry.gr_mem; *member != nullptr; ++member) {
    const passwd* user = getpwnam(*member);
    if (user == nullptr || Other(user->pw_uid, me)) return true;
  }
  return false;
}

bool OwnGroupOfOther(gid_t gid, uid_t me) {
  bool found = false;
  // The getpwent position is shared by the whole process, so the scan rewinds it first and closes
  // it after the early break too.
  setpwent();
  while (const passwd* user = getpwent()) {
    if (user->pw_gid == gid && Other(user->pw_uid, me)) {
      found = true;
      break;
    }
  }
  endpwent();
  return found;
}

}  // namespace

bool GroupHasOtherMember(gid_t gid, uid_t me) {
  // Keyed by both ids, since `me` decides who counts as another user.
  for (const Answer& a : answers)
    if (a.gid == gid && a.me == me) return a.others;
  const group* entry = getgrgid(gid);
  bool others = (entry != nullptr && ListedOther(*entry, me)) || OwnGroupOfOther(gid, me);
  answers.push_back({gid, me, others});
  return others;
}
