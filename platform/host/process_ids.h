#pragma once
// The user and group this process acts as (its effective ids), without a
// look at the system's users.
#include <sys/types.h>

uid_t EffectiveUserId();
gid_t EffectiveGroupId();
