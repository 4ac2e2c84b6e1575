#include "adder/list_recovery.h"

#include "adder/list_journal.h"
#include "adder/list_lock.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_walk.h"
#include "platform/files/hidden_names.h"
#include "platform/files/text_file.h"
#include "platform/files/text_file_patch.h"
#include "platform/platform.h"

namespace {

const char* const kListNames[2] = {"the plain list", "the ANSI list"};

std::string Line(const ListAppend& a) { return a.row + "\r\n"; }

// An append's list as a kill may have left it, judged from its bytes at
// the row's place.
struct AppendOnDisk {
  int fd = -1;
  bool known = false;
  bool hasRow = false;  // the whole line
};

// Whether `now` (the bytes from the row's place to the end) is a state the
// append leaves: the line's first k bytes, then what of the old tail
// reaches past them (or nothing, once the line is whole and cut).
bool KnownAppendState(const ListAppend& a, const std::string& now, bool& hasRow) {
  std::string line = Line(a);
  hasRow = false;
  if (now == line) return hasRow = true;
  for (size_t k = 0; k <= line.size(); ++k) {
    std::string expected = line.substr(0, k) + (a.tail.size() > k ? a.tail.substr(k) : "");
    if (now == expected) {
      hasRow = k == line.size();
      return true;
    }
  }
  // The whole line over a longer tail, marked by a Ctrl-Z behind it until
  // the tail is cut (TextCutAppendEnd).
  if (a.tail.size() <= line.size()) return false;
  return hasRow = now == line + "\x1a" + a.tail.substr(line.size() + 1);
}

FileFailure JudgeAppend(const CountedString& list, const ListAppend& a, AppendOnDisk& on) {
  FileFailure err = TextOpenPatch(View(list), on.fd);
  if (err != 0) return err;
  std::string now;
  off_t size = 0;
  // One byte more than any known state holds tells a list grown since.
  size_t most = Line(a).size() + a.tail.size() + 1;
  err = TextPeekAt(on.fd, static_cast<off_t>(a.rowAt), most, now, size);
  if (err != 0) return err;
  on.known = static_cast<uint64_t>(size) >= a.rowAt &&
             static_cast<uint64_t>(size) - a.rowAt == now.size() &&
             KnownAppendState(a, now, on.hasRow);
  return 0;
}

// Finished: the row whole at its place, nothing behind it. Taken back:
// the old tail and size (pwrite, then ftruncate).
FileFailure MendAppend(const AppendOnDisk& on, const ListAppend& a, bool finish) {
  off_t at = static_cast<off_t>(a.rowAt);
  if (finish) {
    std::string line = Line(a);
    return TextPatchAt(on.fd, at, line, at + static_cast<off_t>(line.size()));
  }
  return TextPatchAt(on.fd, at, a.tail, static_cast<off_t>(a.oldSize));
}

// A list written anew (a removal) as a kill left it: the list NAME (a
// symbolic link's target) and its new or old copy under the hidden name
// ".NAME.SUFFIX" beside it, both reached on their directory's descriptor.
struct RewriteOnDisk {
  enum class State {
    Unknown,     // neither the old list nor the new one as recorded
    ToPlace,     // the old list in place, the whole new one hidden beside it
    OldBeside,   // the new list in place, the old one hidden beside it
    Done,        // the new list in place, nothing beside it
    Kept,        // written over the old list (no hidden name): old or new
  };
  State state = State::Unknown;
  int dirFd = -1;
  std::string name, hidden;
};
using State = RewriteOnDisk::State;

// What the sizes of the list and of its hidden copy (fstatat, a link
// counting as no file) say of the rewrite.
State RewriteState(const RewriteOnDisk& list, bool overOld, const ListRewrite& r) {
  uint64_t placed = 0, beside = 0;
  if (!TextRegularSizeAt(list.dirFd, list.name, placed)) return State::Unknown;
  if (overOld) return placed == r.oldSize || placed == r.newSize ? State::Kept : State::Unknown;
  bool hasBeside = TextRegularSizeAt(list.dirFd, list.hidden, beside);
  if (placed == r.oldSize && hasBeside && beside == r.newSize) return State::ToPlace;
  if (placed == r.newSize && hasBeside && beside == r.oldSize) return State::OldBeside;
  if (placed == r.newSize && !hasBeside) return State::Done;
  return State::Unknown;
}

// Judges the list `list` by a rewrite's record: its new copy was to come
// from the hidden name ending in `r.hidden` (empty: it was to be written
// over the old list). Nothing changes; no list at all is Unknown.
FileFailure JudgeRewrite(const CountedString& list, const ListRewrite& r, RewriteOnDisk& on) {
  FileFailure err = TextOpenDirectoryOf(View(list), on.dirFd, on.name);
  if (err != 0 || on.dirFd < 0) return err;
  on.hidden = HiddenPrefix(on.name) + r.hidden;
  on.state = RewriteState(on, r.hidden.empty(), r);
  return 0;
}

// Finishes a list judged ToPlace or OldBeside: the new copy renamed into
// place (renameat), or the old one beside it removed (unlinkat). Nothing
// else is touched.
FileFailure FinishRewrite(RewriteOnDisk& on) {
  FileFailure err;
  if (on.state == State::ToPlace) err = TextRenameAt(on.dirFd, on.hidden, on.name);
  else if (on.state == State::OldBeside) err = TextRemoveAt(on.dirFd, on.hidden);
  if (err == 0) on.state = State::Done;
  return err;
}

// The lists' states for one record, judged before anything changes.
struct Judged {
  AppendOnDisk appends[2];
  RewriteOnDisk rewrites[2];
  int unknown = -1;  // the first list in no known state
};

void Forget(Judged& j) {
  for (AppendOnDisk& on : j.appends) DosClose(on.fd);
  for (RewriteOnDisk& on : j.rewrites) DosClose(on.dirFd);
}

FileFailure RecoverAppend(const ListFiles& files, const JournalRecord& record, Judged& j,
                          Recovery& done) {
  for (int i = 0; i < 2; ++i) {
    FileFailure err = JudgeAppend(files.lists[i], record.lists[i], j.appends[i]);
    if (err != 0) return err;
    if (!j.appends[i].known && j.unknown < 0) j.unknown = i;
  }
  if (j.unknown >= 0) return 0;
  bool finish = j.appends[0].hasRow || j.appends[1].hasRow;
  for (int i = 0; i < 2; ++i) {
    if (FileFailure err = ListLockCheck()) return err;
    if (FileFailure err = MendAppend(j.appends[i], record.lists[i], finish)) return err;
  }
  done = finish ? Recovery::Finished : Recovery::TakenBack;
  return 0;
}

FileFailure RecoverRewrite(const ListFiles& files, const JournalRecord& record, Judged& j,
                           Recovery& done) {
  for (int i = 0; i < 2; ++i) {
    FileFailure err = JudgeRewrite(files.lists[i], record.rewrites[i], j.rewrites[i]);
    if (err != 0) return err;
    if (j.rewrites[i].state == State::Unknown && j.unknown < 0)
      j.unknown = i;
  }
  if (j.unknown >= 0) return 0;
  for (RewriteOnDisk& on : j.rewrites) {
    if (FileFailure err = ListLockCheck()) return err;
    if (FileFailure err = FinishRewrite(on)) return err;
  }
  done = Recovery::Finished;
  return 0;
}

// The record goes aside, under a name no door reads (renameat2 with
// RENAME_NOREPLACE), and the sysop is told.
FileFailure SetAside(const ListFiles& files, const JournalPlace& place, const std::string& why,
             Recovery& done) {
  if (FileFailure err = ListLockCheck()) return err;
  std::string keptAs;
  FileFailure err = PrivateSetAsideAt(place.dirFd, place.name, keptAs);
  if (err != 0) return err;
  done = Recovery::SetAside;
  SysopDiagnostic(HostPathOf(View(files.journal)) + ": " + why +
                  "; nothing changed, the record is kept as " + keptAs);
  return 0;
}

FileFailure RecoverWhole(const ListFiles& files, const JournalPlace& place,
                         const JournalRecord& record, Recovery& done) {
  Judged j;
  FileFailure err = record.kind == JournalKind::Append ? RecoverAppend(files, record, j, done)
                                               : RecoverRewrite(files, record, j, done);
  int unknown = j.unknown;
  Forget(j);
  if (err != 0) return err;
  if (unknown >= 0)
    return SetAside(files, place,
                    std::string(kListNames[unknown]) + " (" +
                        HostPathOf(View(files.lists[unknown])) +
                        ") is not in a state this record knows",
                    done);
  if ((err = ListLockCheck()) != 0) return err;
  return PrivateRemoveAt(place.dirFd, place.name);
}

FileFailure RecoverFrom(const ListFiles& files, const JournalPlace& place,
                        const ListSharing& sharing, Recovery& done) {
  std::string bytes;
  bool exists = false;
  FileFailure err = PrivateReadAt(place.dirFd, place.name, sharing, kJournalMaxSize, bytes, exists);
  if (err != 0 || !exists) return err;
  JournalRecord record;
  switch (DecodeJournal(bytes, record)) {
    case JournalRead::Whole:
      return RecoverWhole(files, place, record, done);
    case JournalRead::Foreign:
      return SetAside(files, place, "a record of no form this door knows", done);
    case JournalRead::Torn:
      break;
  }
  done = Recovery::Dropped;
  if ((err = ListLockCheck()) != 0) return err;
  return PrivateRemoveAt(place.dirFd, place.name);
}

}  // namespace

FileFailure RecoverLists(const ListFiles& files, const ListSharing& sharing,
                 Recovery& done) {
  done = Recovery::None;
  JournalPlace place;
  FileFailure err = OpenJournalPlace(files.journal, place);
  if (err == 0) err = RecoverFrom(files, place, sharing, done);
  // A removal killed before its record was written leaves its new lists
  // under hidden names of a process that ended: they go, from one reading
  // of the home.
  if (err == 0)
    TextRemoveLeftoversIn(place.dirFd, {std::string(kPlainListName), std::string(kAnsiListName)},
                          {std::string(View(files.lists[0])), std::string(View(files.lists[1]))});
  CloseJournalPlace(place);
  return err;
}

FileFailure LockListsInStep(const ListFiles& files, bool (*keepWaiting)(), ListGuard& guard) {
  guard = ListGuard{};
  // The home's and the text directory's walks are made once, from here to
  // the lock let go: the fewer steps under the lock, the sooner the next
  // node has it.
  WalkKeepDirectories(true);
  FileFailure err = ListSharingOf(View(files.lists[0]), guard.sharing);
  if (err == 0) err = TakeListLock(files.lock, guard.sharing, keepWaiting, guard.lockFd);
  if (err != 0) {
    WalkKeepDirectories(false);
    return err;
  }
  guard.failedAt = ListStep::Recovery;
  err = RecoverLists(files, guard.sharing, guard.recovered);
  if (err != 0) UnlockLists(guard);
  return err;
}

void UnlockLists(ListGuard& guard) {
  ReleaseListLock(guard.lockFd);
  guard.lockFd = -1;
}
