#pragma once
// What the text-file operations share: the plain ones (text_file.cpp),
// those of replacing files (text_file_replace.cpp), the patches
// (text_file_patch.cpp) and the raw lines (raw_lines.cpp).
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/files/file_failure.h"
#include "platform/files/file_walk.h"
#include "platform/files/text_file_record.h"

// Back to a closed file with nothing buffered.
void TextReset(TextFile& f);
// Writes what is buffered; gives the first write error, now or earlier.
FileFailure TextFlush(TextFile& f);
// Creating a file in a directory that is there: a missing part can only
// mean a directory that went away.
FileFailure CreateErrorFromErrno(int err);
// Truncating and renaming count as writing.
FileFailure WriteErrorFromErrno(int err);
// A write that failed or stored too little (101), errno its reason.
FileFailure WriteFault();
// Walks `dosName` (file_walk.h) to the file it stands for. A directory is
// never a text file (5); `forWriting` also refuses a read-only one. A
// symbolic link to a file not there yet walks to that file, to create.
FileFailure ResolveTextName(std::string_view dosName, bool forWriting, WalkedName& target);
// The same refusals, judged on what an open descriptor tells (`w.st` as
// WalkOpen filled it); closes `fd` and sets it to -1 when refused.
FileFailure JudgeOpened(WalkedName& w, bool forWriting, int& fd);
// Opens the file `dosName`, which must be there (2 otherwise), to read, or
// to read and write when `forWriting`; `fd` is -1 unless it opened.
FileFailure OpenExistingText(std::string_view dosName, bool forWriting, int& fd);
