#include "adder/screen_pass.h"

#include "adder/error_stop.h"
#include "platform/text_file.h"

namespace {

// Kept in static storage: each holds a large I/O buffer.
TextFile screenFile;
TextFile listFile;

void Check(int error, Place place, const ScreenPass& pass) {
  CheckDos(error, static_cast<uint16_t>(static_cast<uint16_t>(place) +
                                        pass.placeOffset));
}

// Every line of the list, in file order, onto the screen.
void CopyListLines(const ScreenPass& pass) {
  bool writeFailed = false;
  int err = TextCopyLines(listFile, screenFile, writeFailed);
  Check(err, writeFailed ? Place::ScreenListLine : Place::ListRead, pass);
}

}  // namespace

void RunScreenPass(const ScreenPass& pass) {
  Check(TextCreateReplacing(screenFile, View(pass.screenName)),
        Place::ScreenCreate, pass);
  gPendingScreen = &screenFile;
  for (std::string_view header : pass.frame->header)
    Check(TextWriteLine(screenFile, header), Place::ScreenHeader, pass);

  Check(TextOpenRead(listFile, View(pass.listName)), Place::ListOpen, pass);
  CopyListLines(pass);
  Check(TextWriteLine(screenFile, View(pass.row)), Place::ScreenRow, pass);
  Check(TextWriteLine(screenFile, pass.frame->bottom), Place::ScreenBottom,
        pass);
  Check(TextWriteLine(screenFile, pass.frame->last), Place::ScreenLast, pass);
  Check(TextClose(listFile), Place::ListClose, pass);

  Check(TextOpenAppend(listFile, View(pass.listName)), Place::ListAppend, pass);
  Check(TextWriteLine(listFile, View(pass.row)), Place::ListRowWrite, pass);
  Check(TextClose(listFile), Place::ListAppendClose, pass);

  gPendingScreen = nullptr;
  int closed = TextClose(screenFile);
  Check(closed, Place::ScreenClose, pass);
}
