#include "adder/list_recovery.h"

#include "adder/board_files.h"
#include "adder/list_lock.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"
#include "platform/files/text_file_patch.h"

namespace {

std::string Line(const ListAppend& a) { return a.row + "\r\n"; }

// Whether the row's line stands whole at its place, and the list's size.
int HasRow(const CountedString& list, const ListAppend& a, bool& has, off_t& size) {
  std::string line = Line(a), bytes;
  int err = TextPeekAt(View(list), static_cast<off_t>(a.rowAt), line.size(), bytes, size);
  has = err == 0 && bytes == line;
  return err;
}

// The row whole at its place, and nothing behind it. A list shorter than
// the row's place was changed by someone else: left alone.
int FinishAppend(const CountedString& list, const ListAppend& a, off_t size) {
  if (static_cast<uint64_t>(size) < a.rowAt) return 0;
  std::string line = Line(a);
  return TextPatchAt(View(list), static_cast<off_t>(a.rowAt), line,
                     static_cast<off_t>(a.rowAt + line.size()));
}

// The old tail and size back, where the list changed at all (a list
// shorter than the row's place is left alone, as above).
int TakeBackAppend(const CountedString& list, const ListAppend& a) {
  std::string bytes;
  off_t size = 0;
  int err = TextPeekAt(View(list), static_cast<off_t>(a.rowAt), a.tail.size() + 1,
                       bytes, size);
  if (err != 0) return err;
  if (static_cast<uint64_t>(size) < a.rowAt) return 0;
  if (static_cast<uint64_t>(size) == a.oldSize && bytes == a.tail) return 0;
  return TextPatchAt(View(list), static_cast<off_t>(a.rowAt), a.tail,
                     static_cast<off_t>(a.oldSize));
}

int RecoverAppend(const ListFiles& files, const JournalRecord& record,
                  Recovery& done) {
  bool has[2] = {false, false};
  off_t size[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    int err = HasRow(files.lists[i], record.lists[i], has[i], size[i]);
    if (err != 0) return err;
  }
  done = (has[0] || has[1]) ? Recovery::Finished : Recovery::TakenBack;
  for (int i = 0; i < 2; ++i) {
    const ListAppend& a = record.lists[i];
    int err = done == Recovery::Finished ? FinishAppend(files.lists[i], a, size[i])
                                         : TakeBackAppend(files.lists[i], a);
    if (err != 0) return err;
  }
  return 0;
}

// A removal's new lists: each takes its list's place where it does not
// stand there yet (the rename the kill came before), and the old list
// under the hidden name goes. Both are in step then, and the screens due.
int RecoverRewrite(const JournalRecord& record, Recovery& done) {
  for (const ListRewrite& r : record.rewrites) {
    int err = TextFinishRewrite(r.newPath, r.finalPath, r.oldSize, r.newSize);
    if (err != 0) return err;
  }
  done = Recovery::Finished;
  return 0;
}

}  // namespace

ListFiles ListFilesIn(const CountedString& home) {
  return {{Joined(home, kPlainListName), Joined(home, kAnsiListName)},
          Joined(home, kLockFileName),
          Joined(home, kJournalFileName)};
}

namespace {

int RecoverRecord(const ListFiles& files, const ListSharing& sharing, Recovery& done) {
  done = Recovery::None;
  std::string bytes;
  bool exists = false;
  int err = PrivateRead(View(files.journal), sharing, kJournalMaxSize, bytes, exists);
  if (err != 0 || !exists) return err;
  JournalRecord record;
  if (!DecodeJournal(bytes, record)) {
    done = Recovery::Dropped;
  } else {
    switch (record.kind) {
      case JournalKind::Append:
        err = RecoverAppend(files, record, done);
        break;
      case JournalKind::Rewrite:
        err = RecoverRewrite(record, done);
        break;
    }
  }
  return err != 0 ? err : PrivateRemove(View(files.journal));
}

}  // namespace

int RecoverLists(const ListFiles& files, const ListSharing& sharing,
                 Recovery& done) {
  int err = RecoverRecord(files, sharing, done);
  // A removal killed before its record was written leaves its new lists
  // under hidden names of a process that ended: they go.
  if (err == 0)
    for (const CountedString& list : files.lists) TextRemoveLeftovers(View(list));
  return err;
}

int LockListsInStep(const ListFiles& files, bool (*keepWaiting)(), ListGuard& guard) {
  guard = ListGuard{};
  int err = ListSharingOf(View(files.lists[0]), guard.sharing);
  if (err == 0) err = TakeListLock(files.lock, guard.sharing, keepWaiting, guard.lockFd);
  if (err != 0) return err;
  guard.failedAt = ListStep::Recovery;
  err = RecoverLists(files, guard.sharing, guard.recovered);
  if (err != 0) UnlockLists(guard);
  return err;
}

void UnlockLists(ListGuard& guard) {
  DosClose(guard.lockFd);
  guard.lockFd = -1;
}
