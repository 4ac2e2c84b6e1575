/*
 * Settles which user's nodes may be attached to. WantedNodeUser picks the name's source, then
 * turns it into a uid, through the system's accounts or else as a decimal number; NamedUser gives
 * the text shown for that uid.
 */
#include "console/node_user.h"

#include <cstdlib>

#include "platform/host/user_accounts.h"

namespace {

// A uid written in decimal, for a user the system has no name for.
bool UidWritten(const std::string& text, uid_t& uid) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Ten digits at most reach this sum, so it can't overflow: "1234" grows as 1, 12, 123, 1234.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Checked before the cast, so that a number too large is refused and not cut down to another
  // user's uid.
  if (value >= kAnyOwner) return false;
  uid = static_cast<uid_t>(value);
  return true;
}

}  // namespace

bool WantedNodeUser(const char* option, NodeUser& user, HostFailure& failure) {
  const char* setting = std::getenv("DIALROLL_USER");
  const char* name = option != nullptr ? option
                     : setting != nullptr && *setting != '\0' ? setting : nullptr;
  user = NodeUser{EffectiveUserId(), false, ""};
  if (name == nullptr) {
    user.name = NamedUser(user.uid);
    return true;
  }
  UserAccount account;
  // The account lookup goes first, so a user whose name is all digits is found by name before the
  // text is read as a uid.
  if (FindUser(name, account)) {
    user.uid = account.uid;
  } else if (!UidWritten(name, user.uid)) {
    failure.why = std::string("no such user: ") + name +
          (option != nullptr ? " (--user)" : " (DIALROLL_USER)");
    return false;
  }
  user.named = true;
  user.name = NamedUser(user.uid);
  return true;
}

std::string NamedUser(uid_t uid) {
  std::string name;
  return FindUserName(uid, name) ? name : "uid " + std::to_string(uid);
}
