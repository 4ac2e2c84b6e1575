#pragma once
// Who may write through a directory's group: the group's listed members
// (getgrgid) and the users whose own group it is (the password file,
// getpwent), by user id.
#include <sys/types.h>

// True when a user other than `me` and root is in group `gid`. The answer
// is kept for the life of the process.
bool GroupHasOtherMember(gid_t gid, uid_t me);
