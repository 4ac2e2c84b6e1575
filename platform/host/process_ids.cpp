/*
 * Thin wrappers over geteuid and getegid, which cannot fail.
 */
#include "platform/host/process_ids.h"

#include <unistd.h>

uid_t EffectiveUserId() { return geteuid(); }

gid_t EffectiveGroupId() { return getegid(); }
