#pragma once
// The door's files in a board's home, as the door and the sysop's list
// tool find them: the two lists in the home, and the two logoff screens
// in the text directory that express.cf0 names.
#include <string_view>

#include "adder/error_stop.h"
#include "adder/screen_lines.h"
#include "adder/screen_pass.h"
#include "door/home_files.h"
#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"

// `dir` followed directly by `name`.
CountedString Joined(const CountedString& dir, std::string_view name);

// The directory of the logoff screens, from the first record of the BBS
// configuration in `home`. The file is opened for reading and writing, as
// the BBS opens it, though nothing is written, and used only when it
// belongs to this process's user, root or the home's owner. Gives 0, or the DOS error
// and the step that failed in `failedAt`.
FileFailure ReadTextDirectory(const CountedString& home, CountedString& dir, Place& failedAt);

// The plain and the ANSI pass of a rebuild of the home's screens: with the
// rows of `padded` (fields padded to their widths), or with no new row
// when it is null.
void MakePasses(const CountedString& home, const CountedString& textDir,
                const Entry* padded, ScreenPass& plain, ScreenPass& ansi);
