/*
 * Builds the names of the home's files and pairs each list with its logoff screen. The directory
 * ReadTextDirectory takes from the configuration is what MakePasses needs as `textDir`, so it is
 * read first.
 */
#include "adder/list_store.h"

#include "door/bbs_config.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_owner.h"

CountedString Joined(const CountedString& dir, std::string_view name) {
  CountedString joined = dir;
  Append(joined, name);
  return joined;
}

ListFiles ListFilesIn(const CountedString& home) {
  // The plain list must stay first: the locking takes the sharing from lists[0], and the recovery
  // matches journal records to lists by index.
  return {{Joined(home, kPlainListName), Joined(home, kAnsiListName)},
          Joined(home, kLockFileName),
          Joined(home, kJournalFileName)};
}

// The plain list decides: its owner is trusted with the private files, and
// its group too when it may write the list.
FileFailure ListSharingOf(std::string_view plainListName, ListSharing& sharing) {
  sharing = ListSharing{};
  unsigned mode = 0;
  FileFailure err = DosOwnerAndMode(plainListName, sharing.owner, sharing.group, mode);
  if (err != 0) {
    // Whatever the failed call filled in is dropped, so a failure grants nothing.
    sharing = ListSharing{};
    return err;
  }
  sharing.groupWrites = (mode & kGroupMayWrite) != 0;
  return 0;
}

FileFailure ReadTextDirectory(const CountedString& home, CountedString& dir, Place& failedAt) {
  CountedString name = Joined(home, kConfigFileName);
  int fd = -1;
  uint8_t configRecord[kConfigRecordSize];
  // Set ahead of each step, so an early return already names the step that failed; after success
  // it means nothing.
  failedAt = Place::ConfigOpen;
  FileFailure err = DosOpenOwnedReadWrite(View(name), View(home), fd);
  if (err != 0) return err;
  failedAt = Place::ConfigRead;
  err = DosReadRecord(fd, configRecord, kConfigRecordSize);
  if (err != 0) {
    // The close's own result is ignored here, so the caller gets the read error.
    DosClose(fd);
    return err;
  }
  failedAt = Place::ConfigClose;
  if ((err = DosClose(fd)) != 0) return err;
  // Reached only when every step succeeded; until then the caller's `dir` is untouched.
  dir = CountedString{};
  Append(dir, TextDirOfRecord(configRecord));
  return 0;
}

void MakePasses(const CountedString& home, const CountedString& textDir,
                const Entry* padded, ScreenPass& plain, ScreenPass& ansi) {
  // With a null `padded` the row is empty and the last field false.
  plain = {Joined(textDir, kPlainScreenName), Joined(home, kPlainListName), &kPlainFrame,
           padded != nullptr ? PlainRow(*padded) : CountedString{}, 0, padded != nullptr};
  ansi = {Joined(textDir, kAnsiScreenName), Joined(home, kAnsiListName), &kAnsiFrame,
          padded != nullptr ? AnsiRow(*padded) : CountedString{}, kAnsiPassOffset,
          padded != nullptr};
}
