#pragma once
// dialroll-list verify: every address of the list tried, the outcome shown
// a line per entry and kept in dlroll.seen.
#include "platform/charset/counted_string.h"

struct VerifyOptions {
  int timeoutSeconds = 5;
  int jobs = 16;
  bool allowPrivate = false;
};

// Exit 0 when it ran, whatever the boards answered.
int VerifyBoards(const CountedString& home, const VerifyOptions& options);
