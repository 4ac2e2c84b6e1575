#pragma once
// What the text-file operations share: the plain ones (text_file.cpp),
// those of replacing files (text_file_replace.cpp), the patches
// (text_file_patch.cpp) and the raw lines (raw_lines.cpp).
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/files/text_file_record.h"

// Back to a closed file with nothing buffered.
void TextReset(TextFile& f);
// Writes what is buffered; gives the first write error, now or earlier.
int TextFlush(TextFile& f);
// Creating a file in a directory that is there: a missing part can only
// mean a directory that went away.
int CreateErrorFromErrno(int err);
// Truncating and renaming count as writing.
int WriteErrorFromErrno(int err);
// A write that failed or stored too little (101), errno its reason.
int WriteFault();
// What a DOS name stands for on the host: its path and, when a file is
// there, what stat tells of it.
struct TextTarget {
  std::string path;
  bool exists = false;
  struct stat st = {};
};
// Resolves `dosName` and, when the file exists, fills `target.st`. A
// directory is never a text file (5); `forWriting` also refuses a
// read-only one, and takes a symbolic link to a file not there yet as a
// file to create. A link that another user may have planted (owned by
// neither the door's user nor root, in a directory others may write) is
// refused (5).
int ResolveTextName(std::string_view dosName, bool forWriting, TextTarget& target);
// Opens the file `dosName`, which must be there (2 otherwise), to read, or
// to read and write when `forWriting`; `fd` is -1 unless it opened.
int OpenExistingText(std::string_view dosName, bool forWriting, int& fd);
