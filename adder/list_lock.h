#pragma once
// The lock that lets one node at a time rebuild the screens and append to
// the lists: an exclusive lock on the plain list.
#include <cstdint>

#include "platform/counted_string.h"

// How long a door waits for another node to let go of the lock before it
// gives up with error 5, and how often it looks meanwhile.
constexpr int64_t kListLockWaitMs = 30000;
constexpr int kListLockRetryMs = 20;

// Takes the lock on the list `listName` and gives its descriptor (the lock
// goes with it when it is closed, or when the door ends). While another
// node holds it, the door waits: a lost carrier (or a hang-up signal) ends
// the wait and the door at once, with the carrier message; after
// kListLockWaitMs the door gives up with the error stop 5. Nothing has
// been changed either way.
int TakeListLock(const CountedString& listName);
