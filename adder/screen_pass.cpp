#include "adder/list_store.h"

#include "adder/list_journal.h"
#include "adder/list_lock.h"
#include "platform/dos/dos_errors.h"
#include "platform/files/raw_lines.h"
#include "platform/files/text_file.h"

namespace {

// Kept in static storage: each holds a large I/O buffer.
TextFile screenFiles[2];  // plain, ANSI
TextFile listFile;
TextFile listAppends[2];
TextFile newLists[2];     // the lists written anew, for a removal
RawLines rawList;
AppendMark appended[2];
const CountedString* journalName = nullptr;  // while its record stands
ListRewrite rewrites[2];
std::string rewrittenPaths[2];  // where each new list goes (host paths)

// The first failure of this rebuild, which ends it.
RebuildFault fault;

bool Failed(const FileFailure& error, uint16_t place, const CountedString& file) {
  if (error == 0) return false;
  fault.error = error;
  fault.place = place;
  fault.file = file;
  return true;
}
uint16_t PlaceOf(Place place, const ScreenPass& pass) {
  return static_cast<uint16_t>(static_cast<uint16_t>(place) + pass.placeOffset);
}
bool ScreenFailed(const FileFailure& error, Place place, const ScreenPass& pass) {
  return Failed(error, PlaceOf(place, pass), pass.screenName);
}
bool ListFailed(const FileFailure& error, Place place, const ScreenPass& pass) {
  return Failed(error, PlaceOf(place, pass), pass.listName);
}

// Every file a rebuild may hold open is closed unfinished: the new bytes
// go, the old files stand (TextDiscard); or, once the lock was lost,
// closed with nothing changed at all (TextAbandon).
void DiscardFiles(bool changeNothing = false) {
  void (*close)(TextFile&) = changeNothing ? TextAbandon : TextDiscard;
  close(listFile);
  RawClose(rawList);
  for (TextFile& list : listAppends) close(list);
  for (TextFile& list : newLists) close(list);
  for (TextFile& screen : screenFiles) close(screen);
}

// The journal's record written, or removed (list_lock.h: beside the lock).
FileFailure WriteJournal(const CountedString& journal, const ListSharing& sharing,
                         const JournalRecord& record) {
  JournalPlace place;
  FileFailure err = OpenJournalPlace(journal, place);
  if (err == 0) err = PrivateWriteNewAt(place.dirFd, place.name, sharing, EncodeJournal(record));
  CloseJournalPlace(place);
  return err;
}
void RemoveJournal(const CountedString& journal) {
  JournalPlace place;
  if (OpenJournalPlace(journal, place) == 0) PrivateRemoveAt(place.dirFd, place.name);
  CloseJournalPlace(place);
}

// Before each step that changes a file: the nodes' lock still this
// process's (list_lock.h).
bool LockLost(const CountedString& file) {
  return Failed(ListLockCheck(), static_cast<uint16_t>(Place::ListLock), file);
}
// Nothing more is to change: another node holds the lock, or both screens
// stand already (what failed after that is the record's to finish).
bool changeNothingMore = false;

// Nothing recorded of a rebuild: no append, no rewrite, no journal
// record, no fault.
void ForgetRebuild() {
  for (AppendMark& mark : appended) mark = AppendMark{};
  for (ListRewrite& r : rewrites) r = ListRewrite{};
  for (std::string& path : rewrittenPaths) path.clear();
  journalName = nullptr;
  changeNothingMore = false;
  fault = RebuildFault{};
}

// Whether both lists written anew are back to their old sizes (or were
// never recorded).
bool RewritesTakenBack() {
  for (int i = 0; i < 2; ++i)
    if (!rewrittenPaths[i].empty() && !TextHasSize(rewrittenPaths[i], rewrites[i].oldSize))
      return false;
  return true;
}

// Takes back what the rebuild changed. The journal's record goes only
// once both lists are as they were; else the next writer puts them in
// step from it.
void UndoRebuild() {
  if (changeNothingMore) {
    DiscardFiles(true);
    for (AppendMark& mark : appended) TextLetGoOfMark(mark);
    journalName = nullptr;
    return;
  }
  DiscardFiles();
  bool cutBack = true;
  for (AppendMark& mark : appended) cutBack = TextCutBack(mark) == 0 && cutBack;
  if (journalName != nullptr && cutBack && RewritesTakenBack())
    RemoveJournal(*journalName);
  journalName = nullptr;
}

bool CopyFailed(const FileFailure& error, bool writeFailed, const ScreenPass& pass) {
  return writeFailed ? ScreenFailed(error, Place::ScreenListLine, pass)
                     : ListFailed(error, Place::ListRead, pass);
}

// Every line of the list but the rows `removed`, in file order, onto the
// screen; `rows` tells how many lines the list has. With `newList`, the
// list's bytes from behind the last row taken out on go there too, as
// they stand.
bool CopyListLines(const ScreenPass& pass, TextFile& screen, const RowNumbers& removed,
                   TextFile* newList, uint64_t& rows) {
  bool writeFailed = false;
  uint64_t copied = 0;
  rows = 0;
  CountedString skipped;
  for (uint64_t number : removed) {
    uint64_t before = number - 1 - rows;
    FileFailure err = TextCopySomeLines(listFile, screen, before, writeFailed, copied);
    rows += copied;
    if (CopyFailed(err, writeFailed, pass)) return false;
    bool atEnd = copied < before;
    if (!atEnd && ListFailed(TextAtEnd(listFile, atEnd), Place::ListRead, pass)) return false;
    if (atEnd) return true;  // the row is past the end: the removal is refused
    if (ListFailed(TextReadLine(listFile, skipped), Place::ListRead, pass)) return false;
    ++rows;
  }
  if (newList != nullptr) TextTeeFrom(listFile, *newList);
  FileFailure err = TextCopySomeLines(listFile, screen, UINT64_MAX, writeFailed, copied);
  rows += copied;
  if (CopyFailed(err, writeFailed, pass)) return false;
  return newList == nullptr || !ListFailed(TextTeeRest(listFile), Place::ListRead, pass);
}

// About how many bytes the new screen takes: its frame and row around
// the list's bytes (a few more than a removal leaves).
uint64_t ScreenSizeAbout(const ScreenPass& pass, uint64_t listSize) {
  uint64_t size = listSize + pass.frame->bottom.size() + pass.frame->last.size() + 4;
  for (std::string_view header : pass.frame->header) size += header.size() + 2;
  return pass.withRow ? size + pass.row.length + 2 : size;
}

// The new screen, whole: the header, the list's lines, the new row, the
// bottom. It does not yet stand in the old one's place.
bool BuildScreen(const ScreenPass& pass, TextFile& screen, const RowNumbers& removed,
                 TextFile* newList, uint64_t& rows) {
  if (ScreenFailed(TextCreateReplacing(screen, View(pass.screenName)),
                   Place::ScreenCreate, pass))
    return false;
  for (std::string_view header : pass.frame->header)
    if (ScreenFailed(TextWriteLine(screen, header), Place::ScreenHeader, pass)) return false;
  if (ListFailed(TextOpenRead(listFile, View(pass.listName)), Place::ListOpen, pass))
    return false;
  TextReserve(screen, ScreenSizeAbout(pass, TextSizeNow(listFile)));
  if (!CopyListLines(pass, screen, removed, newList, rows)) return false;
  if (pass.withRow &&
      ScreenFailed(TextWriteLine(screen, View(pass.row)), Place::ScreenRow, pass))
    return false;
  return !ScreenFailed(TextWriteLine(screen, pass.frame->bottom), Place::ScreenBottom, pass) &&
         !ScreenFailed(TextWriteLine(screen, pass.frame->last), Place::ScreenLast, pass) &&
         !ListFailed(TextClose(listFile), Place::ListClose, pass) &&
         !ScreenFailed(TextFinish(screen), Place::ScreenFinish, pass);
}

// A removal goes ahead only from lists in step, of rows that are there
// (numbered from 1).
bool RemovalRefused(const RowNumbers& removed, const uint64_t (&rows)[2]) {
  if (removed.empty() ||
      (rows[0] == rows[1] && removed.front() >= 1 && removed.back() <= rows[0]))
    return false;
  fault.error = kRemovalRefused;
  fault.rows[0] = rows[0];
  fault.rows[1] = rows[1];
  return true;
}

// --- Appending the new entry's rows ------------------------------------------

// Opens the list for appending: nothing changes yet, and `mark` tells
// where the row goes and what stands there.
bool OpenForRow(const ScreenPass& pass, TextFile& list, AppendMark& mark) {
  return !ListFailed(TextOpenAppend(list, View(pass.listName), mark), Place::ListAppend, pass);
}

ListAppend Planned(const ScreenPass& pass, const AppendMark& mark) {
  ListAppend a;
  a.rowAt = static_cast<uint64_t>(mark.cut);
  a.oldSize = a.rowAt + mark.tailSize;
  a.tail.assign(reinterpret_cast<const char*>(mark.tail), mark.tailSize);
  a.row.assign(View(pass.row));
  return a;
}

// The record of what is to change, whole and on the disk (O_EXCL, then
// fdatasync) before either list changes.
bool Record(const JournalRecord& record, const CountedString& journal,
            const ListSharing& sharing) {
  if (LockLost(journal)) return false;
  if (Failed(WriteJournal(journal, sharing, record),
             static_cast<uint16_t>(Place::JournalWrite), journal))
    return false;
  journalName = &journal;
  return true;
}

bool AppendRow(const ScreenPass& pass, TextFile& list) {
  return !LockLost(pass.listName) && !ListFailed(TextWriteLine(list, View(pass.row)), Place::ListRowWrite, pass) &&
         !ListFailed(TextClose(list), Place::ListAppendClose, pass);
}

bool AppendRows(const ScreenPass* const (&passes)[2], const CountedString& journal,
                const ListSharing& sharing) {
  for (int i = 0; i < 2; ++i)
    if (!OpenForRow(*passes[i], listAppends[i], appended[i])) return false;
  JournalRecord record;
  for (int i = 0; i < 2; ++i) record.lists[i] = Planned(*passes[i], appended[i]);
  if (!Record(record, journal, sharing)) return false;
  for (int i = 0; i < 2; ++i)
    if (!AppendRow(*passes[i], listAppends[i])) return false;
  return true;
}

// --- Writing both lists anew without some rows ---------------------------------

// Writes the list's bytes up to the last of the rows `removed`, but those
// rows: every other byte as it stands (each kept line with its own line
// end), copied in the runs between the rows taken out. The bytes behind
// the last row are the screen's pass to copy (CopyListLines).
//
// Where a kept line ending in a CR alone would come to stand before a kept
// line that starts with an LF, that LF would join the CR as one line end
// and a row would vanish: the first line's end becomes CR LF, so that the
// list holds the same rows (with the same text) as before, but those
// taken out.
FileFailure CopyKeptLines(TextFile& to, const RowNumbers& removed, bool& writeFailed) {
  writeFailed = false;
  uint64_t number = 0;
  off_t keptFrom = 0, lineAt = 0;
  size_t next = 0;              // the next of `removed` to meet
  bool lineLoneCr = false;      // the line last read ends in a CR alone
  bool writtenLoneCr = false;   // so does the last kept line written
  bool afterRemoved = false;    // the line being read follows a row taken out
  RawPiece piece;
  for (bool got = true; next < removed.size() || afterRemoved;) {
    if (FileFailure err = RawNextPiece(rawList, piece, got)) return err;
    if (!got) break;
    if (afterRemoved && (!piece.text.empty() || piece.endsLine)) {
      afterRemoved = false;
      bool kept = next == removed.size() || number + 1 != removed[next];
      if (kept && writtenLoneCr && piece.text.starts_with('\n')) {
        if (FileFailure err = TextWriteBytes(to, "\n", 1)) {
          writeFailed = true;
          return err;
        }
        writtenLoneCr = false;
      }
      if (next == removed.size()) break;
    }
    if (!piece.endsLine) continue;
    off_t lineEnd = RawOffset(rawList);
    if (++number == removed[next]) {
      if (FileFailure err = RawCopyRange(rawList, keptFrom, lineAt, to)) {
        writeFailed = true;
        return err;
      }
      if (lineAt > keptFrom) writtenLoneCr = lineLoneCr;
      keptFrom = lineEnd;
      afterRemoved = true;
      ++next;
    }
    lineAt = lineEnd;
    lineLoneCr = piece.end == "\r";
  }
  return 0;
}

// The list without the rows `removed`, begun beside the old one under no
// name (O_TMPFILE; a hidden name where the file system has none): the
// bytes up to the last row taken out. The screen's pass adds the rest.
bool StartRewrite(const ScreenPass& pass, TextFile& list, const RowNumbers& removed) {
  if (ListFailed(RawOpen(rawList, View(pass.listName)), Place::ListOpen, pass) ||
      ListFailed(TextCreateReplacing(list, View(pass.listName)), Place::ListAppend, pass))
    return false;
  off_t oldSize = 0;
  if (RawSize(rawList, oldSize) == 0) TextReserve(list, static_cast<uint64_t>(oldSize));
  bool writeFailed = false;
  FileFailure err = CopyKeptLines(list, removed, writeFailed);
  RawClose(rawList);
  return !ListFailed(err, writeFailed ? Place::ListRowWrite : Place::ListRead, pass);
}

// The new list, whole, given a hidden name beside the old one (linkat of
// /proc/self/fd/N), so that a kill from now on leaves it for the
// journal's record to put in place.
bool FinishRewrite(const ScreenPass& pass, TextFile& list, ListRewrite& rewrite,
                   std::string& finalPath) {
  return !ListFailed(TextFinish(list), Place::ListRowWrite, pass) &&
         !ListFailed(TextNameBeside(list, rewrite.hidden, finalPath, rewrite.oldSize,
                                    rewrite.newSize),
                     Place::ListAppendClose, pass);
}

// Puts the new files in their places: those that take it in one step
// (renameat2(RENAME_EXCHANGE), else renameat) first, since they can still
// be taken back if writing one over its old file fails.
bool PlaceAll(TextFile (&files)[2], const ScreenPass* const (&passes)[2], Place place,
              bool lists) {
  for (bool overOld : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (files[i].fd < 0 || TextWritesOverOld(files[i]) != overOld) continue;
      const CountedString& name = lists ? passes[i]->listName : passes[i]->screenName;
      if (LockLost(name)) return false;
      FileFailure err = TextPutInPlace(files[i]);
      if (lists ? ListFailed(err, place, *passes[i]) : ScreenFailed(err, place, *passes[i]))
        return false;
    }
  }
  return true;
}

bool RewriteLists(const ScreenPass* const (&passes)[2], const CountedString& journal,
                  const ListSharing& sharing) {
  for (int i = 0; i < 2; ++i)
    if (!FinishRewrite(*passes[i], newLists[i], rewrites[i], rewrittenPaths[i]))
      return false;
  JournalRecord record;
  record.kind = JournalKind::Rewrite;
  for (int i = 0; i < 2; ++i) record.rewrites[i] = rewrites[i];
  return Record(record, journal, sharing) &&
         PlaceAll(newLists, passes, Place::ListPlace, true);
}

bool Rebuild(const ScreenPass* const (&passes)[2], const CountedString& journal,
             const ListSharing& sharing, const RowNumbers& removed) {
  uint64_t rows[2] = {0, 0};
  // A removal reads each list once: its screen and its new copy together.
  bool removal = !removed.empty();
  for (int i = 0; i < 2; ++i) {
    if (removal && !StartRewrite(*passes[i], newLists[i], removed)) return false;
    if (!BuildScreen(*passes[i], screenFiles[i], removed, removal ? &newLists[i] : nullptr,
                     rows[i]))
      return false;
  }
  if (RemovalRefused(removed, rows)) return false;
  if (passes[0]->withRow && !AppendRows(passes, journal, sharing)) return false;
  if (removal && !RewriteLists(passes, journal, sharing)) return false;
  return PlaceAll(screenFiles, passes, Place::ScreenPlace, false);
}

// Both screens stand: the old files' names go (unlinkat) before the
// record, so that a kill now leaves both lists and both screens in place
// and the record only to be removed. The old Ctrl-Z tails behind the new
// rows are cut first (ftruncate): a cut that fails keeps the record, from
// which the next writer cuts it. A record that can't be removed is
// harmless.
bool FinishLists(const ScreenPass* const (&passes)[2], const CountedString& journal) {
  // The old copies under this process's hidden names are no other node's
  // to use: they go without a look at the lock.
  for (TextFile& screen : screenFiles) TextRemoveOldName(screen);
  for (TextFile& list : newLists) TextRemoveOldName(list);
  for (int i = 0; i < 2; ++i) {
    if (TextCutDue(appended[i]) && LockLost(passes[i]->listName)) return false;
    if (ListFailed(TextCutAppendEnd(appended[i]), Place::ListAppendClose, *passes[i]))
      return false;  // the record stays
  }
  if (LockLost(journal)) return false;
  if (journalName != nullptr) RemoveJournal(journal);
  journalName = nullptr;
  return true;
}

}  // namespace

void ResetScreenPass() {
  DiscardFiles();
  ForgetRebuild();
}

RebuildFault RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                                const CountedString& journal, const ListSharing& sharing,
                                const RowNumbers& removed, OldCopies* kept) {
  const ScreenPass* const passes[2] = {&plain, &ansi};
  ForgetRebuild();
  bool done = Rebuild(passes, journal, sharing, removed);
  if (done) changeNothingMore = true;  // both screens stand
  if (!done || !FinishLists(passes, journal)) {
    if (fault.place == static_cast<uint16_t>(Place::ListLock)) changeNothingMore = true;
    UndoRebuild();
    return fault;
  }
  for (AppendMark& mark : appended) mark = AppendMark{};
  size_t k = 0;
  for (TextFile* files : {newLists, screenFiles}) {
    for (int i = 0; i < 2; ++i) {
      if (kept != nullptr) kept->fds[k++] = TextTakeOldFile(files[i]);
      TextClose(files[i]);
    }
  }
  return fault;
}
