#include "adder/screen_pass.h"

#include "adder/error_stop.h"
#include "platform/dos_errors.h"
#include "platform/raw_lines.h"
#include "platform/text_file.h"

namespace {

// Kept in static storage: each holds a large I/O buffer.
TextFile screenFiles[2];  // plain, ANSI
TextFile newLists[2];     // the lists written anew, for a removal
TextFile listFile;
RawLines rawList;
AppendMark appended[2];

// The first failure of this rebuild, which ends it.
RebuildFault fault;

bool Failed(int error, Place place, const ScreenPass& pass, const CountedString& file) {
  if (error == 0) return false;
  fault.error = error;
  fault.place = static_cast<uint16_t>(static_cast<uint16_t>(place) + pass.placeOffset);
  fault.file = file;
  return true;
}
bool ScreenFailed(int error, Place place, const ScreenPass& pass) {
  return Failed(error, place, pass, pass.screenName);
}
bool ListFailed(int error, Place place, const ScreenPass& pass) {
  return Failed(error, place, pass, pass.listName);
}

// Takes back what the rebuild changed.
void UndoRebuild() {
  TextDiscard(listFile);
  RawClose(rawList);
  for (TextFile& screen : screenFiles) TextDiscard(screen);
  for (TextFile& list : newLists) TextDiscard(list);
  for (AppendMark& mark : appended) TextCutBack(mark);
}

// Every line of the list but the rows `removed`, in file order, onto the
// screen.
bool CopyFailed(int error, bool writeFailed, const ScreenPass& pass) {
  return writeFailed ? ScreenFailed(error, Place::ScreenListLine, pass)
                     : ListFailed(error, Place::ListRead, pass);
}

bool CopyListLines(const ScreenPass& pass, TextFile& screen, const RowNumbers& removed) {
  bool writeFailed = false;
  uint64_t copied = 0;
  CountedString skipped;
  for (uint64_t number : removed) {
    int err = TextCopySomeLines(listFile, screen, number - 1 - copied, writeFailed);
    if (err == 0) err = TextReadLine(listFile, skipped);
    if (CopyFailed(err, writeFailed, pass)) return false;
    copied = number;
  }
  return !CopyFailed(TextCopyLines(listFile, screen, writeFailed), writeFailed, pass);
}

// The new screen, whole: the header, the list's lines, the new row, the
// bottom. It does not yet stand in the old one's place.
bool BuildScreen(const ScreenPass& pass, TextFile& screen, const RowNumbers& removed) {
  if (ScreenFailed(TextCreateReplacing(screen, View(pass.screenName)),
                   Place::ScreenCreate, pass))
    return false;
  for (std::string_view header : pass.frame->header)
    if (ScreenFailed(TextWriteLine(screen, header), Place::ScreenHeader, pass)) return false;
  if (ListFailed(TextOpenRead(listFile, View(pass.listName)), Place::ListOpen, pass) ||
      !CopyListLines(pass, screen, removed))
    return false;
  if (pass.withRow &&
      ScreenFailed(TextWriteLine(screen, View(pass.row)), Place::ScreenRow, pass))
    return false;
  return !ScreenFailed(TextWriteLine(screen, pass.frame->bottom), Place::ScreenBottom, pass) &&
         !ScreenFailed(TextWriteLine(screen, pass.frame->last), Place::ScreenLast, pass) &&
         !ListFailed(TextClose(listFile), Place::ListClose, pass) &&
         !ScreenFailed(TextFinish(screen), Place::ScreenClose, pass);
}

bool AppendRow(const ScreenPass& pass, AppendMark& mark) {
  return !ListFailed(TextOpenAppend(listFile, View(pass.listName), mark), Place::ListAppend,
                     pass) &&
         !ListFailed(TextWriteLine(listFile, View(pass.row)), Place::ListRowWrite, pass) &&
         !ListFailed(TextClose(listFile), Place::ListAppendClose, pass);
}

// Writes the lines of the list but the rows `removed`, each with its own
// bytes and line end, and the list's tail behind its lines.
int CopyKeptLines(TextFile& to, const RowNumbers& removed, bool& writeFailed) {
  writeFailed = false;
  uint64_t number = 0;
  size_t next = 0;  // the next of `removed` to meet
  RawPiece piece;
  for (bool got = true;;) {
    if (int err = RawNextPiece(rawList, piece, got)) return err;
    if (!got) break;
    bool dropped = next < removed.size() && removed[next] == number + 1;
    if (!dropped && ((TextWriteBytes(to, piece.text.data(), piece.text.size()) != 0) ||
                     TextWriteBytes(to, piece.end.data(), piece.end.size()) != 0)) {
      writeFailed = true;
      return to.writeError != 0 ? to.writeError : kDosWriteFault;
    }
    if (!piece.endsLine) continue;
    ++number;
    if (dropped) ++next;
  }
  std::string_view tail;
  for (bool got = true;;) {
    if (int err = RawNextTail(rawList, tail, got)) return err;
    if (!got) return 0;
    if (int err = TextWriteBytes(to, tail.data(), tail.size())) {
      writeFailed = true;
      return err;
    }
  }
}

// The list without the rows `removed`, written whole beside the old one.
bool RewriteList(const ScreenPass& pass, TextFile& list, const RowNumbers& removed) {
  if (ListFailed(RawOpen(rawList, View(pass.listName)), Place::ListOpen, pass) ||
      ListFailed(TextCreateReplacing(list, View(pass.listName)), Place::ListAppend, pass))
    return false;
  bool writeFailed = false;
  int err = CopyKeptLines(list, removed, writeFailed);
  RawClose(rawList);
  return !ListFailed(err, writeFailed ? Place::ListRowWrite : Place::ListRead, pass) &&
         !ListFailed(TextFinish(list), Place::ListAppendClose, pass);
}

// Puts the new files in their places: those that take it in one step
// first, since they can still be taken back if writing one over its old
// file fails.
bool PlaceAll(TextFile (&files)[2], const ScreenPass* const (&passes)[2], Place place,
              bool lists) {
  for (bool overOld : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (files[i].fd < 0 || TextPlacesInPlace(files[i]) != overOld) continue;
      int err = TextPutInPlace(files[i]);
      if (lists ? ListFailed(err, place, *passes[i]) : ScreenFailed(err, place, *passes[i]))
        return false;
    }
  }
  return true;
}

bool Rebuild(const ScreenPass* const (&passes)[2], const RowNumbers& removed) {
  for (int i = 0; i < 2; ++i)
    if (!BuildScreen(*passes[i], screenFiles[i], removed)) return false;
  for (int i = 0; i < 2; ++i) {
    if (passes[i]->withRow && !AppendRow(*passes[i], appended[i])) return false;
    if (!removed.empty() && !RewriteList(*passes[i], newLists[i], removed)) return false;
  }
  return PlaceAll(newLists, passes, Place::ListPlace, true) &&
         PlaceAll(screenFiles, passes, Place::ScreenPlace, false);
}

}  // namespace

RebuildFault RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                                const RowNumbers& removed) {
  const ScreenPass* const passes[2] = {&plain, &ansi};
  for (AppendMark& mark : appended) mark = AppendMark{};
  fault = RebuildFault{};
  if (!Rebuild(passes, removed)) {
    UndoRebuild();
    return fault;
  }
  for (AppendMark& mark : appended) mark = AppendMark{};
  for (TextFile* files : {newLists, screenFiles})
    for (int i = 0; i < 2; ++i) TextRemoveOldName(files[i]);
  for (TextFile* files : {newLists, screenFiles})
    for (int i = 0; i < 2; ++i) TextClose(files[i]);
  return fault;
}
