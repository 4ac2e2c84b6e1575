#pragma once
// The record of an open text file (text_file.h), shared by the plain text
// files and the replacing ones (text_file_replace.h).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/buffered_reader.h"
#include "platform/files/file_failure.h"

// How a replacing file (a new screen) comes to stand where the old one
// stood. It is written whole first: opened with O_TMPFILE where the file
// system allows (nothing is left behind if the door is killed), else
// created (O_CREAT | O_EXCL) under a hidden name beside the old one
// (hidden_names.h); then linked under the hidden name (linkat of
// /proc/self/fd/N) and exchanged with the old file (renameat2 with
// RENAME_EXCHANGE), or renamed over it (renameat), or copied over it.
struct ReplaceState {
  enum class Placed { No, Exchanged, Renamed, Written };
  std::string finalPath;  // the file replaced (a symbolic link's target), for messages
  std::string tempPath;   // the hidden name it is, or will be, linked (linkat) under, as a path
  int dirFd = -1;         // the directory of both names, as the walk opened it
  std::string finalName;  // the file's name there
  std::string tempName;   // the hidden name there
  int oldOpen = -1;       // the old file, opened once: judged, and written over when so
  int oldFd = -1;         // the old file, kept open once it is exchanged
  bool active = false;    // this is a replacing file
  bool unnamed = false;   // the file has no name yet (O_TMPFILE)
  bool hadOld = false;    // a file stood at `finalPath`
  // The old file's owner, group or links can't be kept by a new file, or
  // its directory can't take one: the finished bytes are written over it.
  // (ftruncate, then the bytes copied over with write).
  bool inPlace = false;
  Placed placed = Placed::No;
  off_t reserved = 0;  // room made ahead (fallocate FALLOC_FL_KEEP_SIZE), till finished
};

struct AppendMark;

struct TextFile {
  int fd = -1;
  bool writing = false;
  ReadWindow in;         // reading: what of buf is read and taken
  size_t used = 0;       // writing: bytes held in buf
  FileFailure writeError; // writing: the first failed write, given again later
  // An append that began at a Ctrl-Z: where the old bytes behind it end
  // (-1 otherwise), and the mark that keeps where the new bytes end.
  off_t tailEnd = -1;
  AppendMark* mark = nullptr;
  // Reading: the file that every byte read is also written to (TextTeeFrom).
  TextFile* tee = nullptr;
  ReplaceState replace;  // a replacing file only
  uint8_t buf[kTextBufferSize];
};
