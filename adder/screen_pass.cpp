#include "adder/screen_pass.h"

#include "adder/error_stop.h"
#include "adder/list_journal.h"
#include "platform/text_file.h"

namespace {

// Kept in static storage: each holds a large I/O buffer.
TextFile screenFiles[2];  // plain, ANSI
TextFile listFile;
TextFile listAppends[2];
AppendMark appended[2];
const CountedString* journalName = nullptr;  // while its record stands

void Check(int error, Place place, const ScreenPass& pass) {
  CheckDos(error, static_cast<uint16_t>(static_cast<uint16_t>(place) +
                                        pass.placeOffset));
}

// What an error stop during the rebuild takes back. The journal's record
// goes only once both lists are as they were; else the next writer puts
// them in step from it.
void UndoRebuild() {
  TextDiscard(listFile);
  for (TextFile& list : listAppends) TextDiscard(list);
  for (TextFile& screen : screenFiles) TextDiscard(screen);
  bool cutBack = true;
  for (AppendMark& mark : appended) cutBack = TextCutBack(mark) == 0 && cutBack;
  if (journalName != nullptr && cutBack) PrivateRemove(View(*journalName));
  journalName = nullptr;
}

// Every line of the list, in file order, onto the screen.
void CopyListLines(const ScreenPass& pass, TextFile& screen) {
  bool writeFailed = false;
  int err = TextCopyLines(listFile, screen, writeFailed);
  Check(err, writeFailed ? Place::ScreenListLine : Place::ListRead, pass);
}

// The new screen, whole: the header, the list's lines, the new row, the
// bottom. It does not yet stand in the old one's place.
void BuildScreen(const ScreenPass& pass, TextFile& screen) {
  Check(TextCreateReplacing(screen, View(pass.screenName)),
        Place::ScreenCreate, pass);
  for (std::string_view header : pass.frame->header)
    Check(TextWriteLine(screen, header), Place::ScreenHeader, pass);

  Check(TextOpenRead(listFile, View(pass.listName)), Place::ListOpen, pass);
  CopyListLines(pass, screen);
  Check(TextWriteLine(screen, View(pass.row)), Place::ScreenRow, pass);
  Check(TextWriteLine(screen, pass.frame->bottom), Place::ScreenBottom, pass);
  Check(TextWriteLine(screen, pass.frame->last), Place::ScreenLast, pass);
  Check(TextClose(listFile), Place::ListClose, pass);
  Check(TextFinish(screen), Place::ScreenClose, pass);
}

// Opens the list for appending: nothing changes yet, and `mark` tells
// where the row goes and what stands there.
void OpenForRow(const ScreenPass& pass, TextFile& list, AppendMark& mark) {
  Check(TextOpenAppend(list, View(pass.listName), mark), Place::ListAppend, pass);
}

ListAppend Planned(const ScreenPass& pass, const AppendMark& mark) {
  ListAppend a;
  a.rowAt = static_cast<uint64_t>(mark.cut);
  a.oldSize = a.rowAt + mark.tailSize;
  a.tail.assign(reinterpret_cast<const char*>(mark.tail), mark.tailSize);
  a.row.assign(View(pass.row));
  return a;
}

// The record of both appends, whole and on the disk before either list
// changes.
void RecordAppends(const ScreenPass* passes[2], const CountedString& journal,
                   const ListSharing& sharing) {
  JournalRecord record;
  for (int i = 0; i < 2; ++i) record.lists[i] = Planned(*passes[i], appended[i]);
  CheckDos(PrivateWriteNew(View(journal), sharing, EncodeJournal(record)),
           Place::JournalWrite);
  journalName = &journal;
}

void AppendRow(const ScreenPass& pass, TextFile& list) {
  Check(TextWriteLine(list, View(pass.row)), Place::ListRowWrite, pass);
  Check(TextClose(list), Place::ListAppendClose, pass);
}

}  // namespace

void RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                        const CountedString& journal, const ListSharing& sharing) {
  const ScreenPass* passes[2] = {&plain, &ansi};
  for (AppendMark& mark : appended) mark = AppendMark{};
  journalName = nullptr;
  gUndoOnStop = UndoRebuild;

  for (int i = 0; i < 2; ++i) BuildScreen(*passes[i], screenFiles[i]);
  for (int i = 0; i < 2; ++i) OpenForRow(*passes[i], listAppends[i], appended[i]);
  RecordAppends(passes, journal, sharing);
  for (int i = 0; i < 2; ++i) AppendRow(*passes[i], listAppends[i]);
  // Screens that take their places in one step first: they can still be
  // taken back if writing one over its old file fails.
  for (bool overOld : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (TextPlacesInPlace(screenFiles[i]) != overOld) continue;
      Check(TextPutInPlace(screenFiles[i]), Place::ScreenPlace, *passes[i]);
    }
  }

  gUndoOnStop = nullptr;
  for (TextFile& screen : screenFiles) TextRemoveOldName(screen);
  for (AppendMark& mark : appended) TextCutAppendEnd(mark);
  // A record that can't be removed is harmless: both lists have its row,
  // and the next writer only removes it.
  PrivateRemove(View(journal));
  journalName = nullptr;
  for (AppendMark& mark : appended) mark = AppendMark{};
  for (TextFile& screen : screenFiles) TextClose(screen);
}
