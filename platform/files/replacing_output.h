#pragma once
// A file written as a stream and put in place whole: the bytes go into a
// new file beside it (PATH.new<pid>), which is synced and renamed over the
// old one (whose permission bits it keeps) only once all of it is written.
// A reader sees the old file or the new one, never a part.
#include <string>
#include <string_view>

#include "platform/files/host_failure.h"

struct ReplacingOutput {
  int fd = -1;
  std::string path, temporary;
  int error = 0;  // the first failure's errno
};

// False with the reason ("FILE: REASON") when the new file can't be made.
bool ReplacingOpen(ReplacingOutput& out, const std::string& path, HostFailure& failure);
// A failure is kept and told by ReplacingCommit.
void ReplacingWrite(ReplacingOutput& out, std::string_view bytes);
// Puts the new file in place; false with the reason, and nothing new left,
// when any step failed.
bool ReplacingCommit(ReplacingOutput& out, HostFailure& failure);
