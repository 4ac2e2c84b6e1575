#pragma once
// Replacing files: a text file (text_file.h) written whole beside the one
// it replaces (O_TMPFILE, or a hidden name made with O_CREAT | O_EXCL),
// then linked under a hidden name (linkat) and put in the old one's place
// by renameat2(RENAME_EXCHANGE), or renameat where there is nothing to
// exchange. The whole files of the set-up and the tools have the simpler
// form of whole_file.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_failure.h"
#include "platform/files/text_file_record.h"

// Creates a new file for writing that replaces `dosName` whole (the old
// name, found without regard to case; a symbolic link's target). It is
// opened beside the old file with O_TMPFILE (or under a hidden name), given
// the old file's owner, group and permission bits (fchown, fchmod), and
// takes its place by renameat2(RENAME_EXCHANGE) (TextPutInPlace). Where a
// new file can't keep all that (an owner or group the door
// may not give, more than one link, a directory the door may not write),
// or the old file is no regular file (a device such as /dev/null, a pipe),
// it is written elsewhere (O_TMPFILE in $TMPDIR or /tmp) and copied over
// the old file (ftruncate, write) when it is put in place. A file the door may not write (read-only, immutable, another
// user's) gives 5, a missing directory 3. Hidden files that ended
// processes left beside the old file are the caller's to remove
// (TextRemoveLeftovers), outside the nodes' lock where it can.
FileFailure TextCreateReplacing(TextFile& f, std::string_view dosName);
// Makes room ahead for about `size` bytes of a replacing file, where the
// file system can (fallocate with FALLOC_FL_KEEP_SIZE): writing into room made ahead is cheaper than growing
// the file block by block (a third less time for a list's 100 MB on
// ext4). What the file holds does not change, and room left unused goes
// back when the file is finished (ftruncate at its size). A file system that can't, or a full
// one, changes nothing: the writes give their own errors.
void TextReserve(TextFile& f, uint64_t size);
// A replacing file: writes what is buffered; every byte is in the file,
// which does not yet stand in the old one's place.
FileFailure TextFinish(TextFile& f);
// True when the file will be written over the old one, which can't be
// undone: such files are put in place last.
bool TextWritesOverOld(const TextFile& f);
// Puts a finished replacing file in the old one's place: linkat under a
// hidden name when it has none, then renameat2(RENAME_EXCHANGE), else
// renameat. Until TextClose, TextDiscard still brings the old file back
// (the same exchange again; but not after a copy over it, nor on a file
// system that can't exchange two files).
FileFailure TextPutInPlace(TextFile& f);
// After TextPutInPlace: the old file's hidden name goes now (unlinkat); its
// space is given back at the close. Removing the names of several old files
// before closing any leaves the shortest time in which a kill leaves one.
void TextRemoveOldName(TextFile& f);
// After TextRemoveOldName: hands over the descriptor that still holds the
// old file's space (-1 when there is none), for the caller to close later;
// TextClose then gives nothing back. Giving back the space of a large
// file takes a while (some 35 ms for 100 MB on ext4).
FileFailure TextTakeOldFile(TextFile& f);
// A finished replacing file that is to take its place by a rename: gives it
// its hidden name beside the old file (linkat; hidden_names.h), and tells that
// name's ending (`hidden`, "HOST.PID.N"; empty for a file that is written
// over the old one), where it goes (`finalPath`) and both files' sizes,
// for a record that can finish the rename after a kill.
FileFailure TextNameBeside(TextFile& f, std::string& hidden, std::string& finalPath,
                           uint64_t& oldSize, uint64_t& newSize);
// Removes the hidden files beside `dosName` (a symbolic link's target)
// whose makers have ended, as creating a replacing file of it does.
void TextRemoveLeftovers(std::string_view dosName);
// The same beside each of `names` in the directory `dirFd`, read once; a
// name that is no regular file there (a link) is walked to as `dosNames`
// says.
void TextRemoveLeftoversIn(int dirFd, const std::vector<std::string>& names,
                           const std::vector<std::string>& dosNames);
// True when the file at the host path `path` is `size` bytes long.
bool TextHasSize(const std::string& path, uint64_t size);

// TextClose and TextDiscard of a replacing file.
FileFailure CloseReplacing(TextFile& f);
void DiscardReplacing(TextFile& f);
