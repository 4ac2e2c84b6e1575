#include "adder/screen_pass.h"

#include "adder/error_stop.h"
#include "platform/text_file.h"

namespace {

// Kept in static storage: each holds a large I/O buffer.
TextFile screenFiles[2];  // plain, ANSI
TextFile listFile;
AppendMark appended[2];

// A step on the pass's screen, or on its list: the file the stop names.
void Check(int error, Place place, const ScreenPass& pass, const CountedString& file) {
  CheckDos(error,
           static_cast<uint16_t>(static_cast<uint16_t>(place) + pass.placeOffset),
           View(file));
}
void CheckScreen(int error, Place place, const ScreenPass& pass) {
  Check(error, place, pass, pass.screenName);
}
void CheckList(int error, Place place, const ScreenPass& pass) {
  Check(error, place, pass, pass.listName);
}

// What an error stop during the rebuild takes back.
void UndoRebuild() {
  TextDiscard(listFile);
  for (TextFile& screen : screenFiles) TextDiscard(screen);
  for (AppendMark& mark : appended) TextCutBack(mark);
}

// Every line of the list, in file order, onto the screen.
void CopyListLines(const ScreenPass& pass, TextFile& screen) {
  bool writeFailed = false;
  int err = TextCopyLines(listFile, screen, writeFailed);
  if (writeFailed) CheckScreen(err, Place::ScreenListLine, pass);
  else CheckList(err, Place::ListRead, pass);
}

// The new screen, whole: the header, the list's lines, the new row, the
// bottom. It does not yet stand in the old one's place.
void BuildScreen(const ScreenPass& pass, TextFile& screen) {
  CheckScreen(TextCreateReplacing(screen, View(pass.screenName)), Place::ScreenCreate,
              pass);
  for (std::string_view header : pass.frame->header)
    CheckScreen(TextWriteLine(screen, header), Place::ScreenHeader, pass);

  CheckList(TextOpenRead(listFile, View(pass.listName)), Place::ListOpen, pass);
  CopyListLines(pass, screen);
  CheckScreen(TextWriteLine(screen, View(pass.row)), Place::ScreenRow, pass);
  CheckScreen(TextWriteLine(screen, pass.frame->bottom), Place::ScreenBottom, pass);
  CheckScreen(TextWriteLine(screen, pass.frame->last), Place::ScreenLast, pass);
  CheckList(TextClose(listFile), Place::ListClose, pass);
  CheckScreen(TextFinish(screen), Place::ScreenClose, pass);
}

void AppendRow(const ScreenPass& pass, AppendMark& mark) {
  CheckList(TextOpenAppend(listFile, View(pass.listName), mark), Place::ListAppend, pass);
  CheckList(TextWriteLine(listFile, View(pass.row)), Place::ListRowWrite, pass);
  CheckList(TextClose(listFile), Place::ListAppendClose, pass);
}

}  // namespace

void RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi) {
  const ScreenPass* passes[2] = {&plain, &ansi};
  for (AppendMark& mark : appended) mark = AppendMark{};
  gUndoOnStop = UndoRebuild;

  for (int i = 0; i < 2; ++i) BuildScreen(*passes[i], screenFiles[i]);
  for (int i = 0; i < 2; ++i) AppendRow(*passes[i], appended[i]);
  // Screens that take their places in one step first: they can still be
  // taken back if writing one over its old file fails.
  for (bool overOld : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (TextPlacesInPlace(screenFiles[i]) != overOld) continue;
      CheckScreen(TextPutInPlace(screenFiles[i]), Place::ScreenPlace, *passes[i]);
    }
  }

  gUndoOnStop = nullptr;
  for (AppendMark& mark : appended) mark = AppendMark{};
  for (TextFile& screen : screenFiles) TextRemoveOldName(screen);
  for (TextFile& screen : screenFiles) TextClose(screen);
}
