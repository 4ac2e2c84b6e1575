/*
 * Prints the plain list, and checks that the ANSI list shows the same rows. Both commands read
 * through static RawLines readers, which hand a long line over in pieces, so ShowPiece and
 * NextLine put lines together up to a fixed length. Output errors are not checked at each write
 * but once, in Finish.
 */
#include "list/list_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "adder/list_store.h"
#include "list/list_report.h"
#include "platform/files/raw_lines.h"

namespace {

// Kept in static storage: each holds a large buffer.
RawLines plainLines, ansiLines;

// Lines longer than this are held no further: shown as they come, and
// compared by their start.
constexpr size_t kLineHeld = 64 * 1024;

int Failure(const CountedString& list, const FileFailure& error) {
  std::string reason = FailureReason(error);
  return Refuse(HostPathOf(View(list)), reason);
}

int OpenList(RawLines& lines, const CountedString& name) {
  FileFailure err = RawOpen(lines, View(name));
  return err == 0 ? 0 : Failure(name, err);
}

bool WriteOut(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// stdio's error flag stays set after a failed write, so this one check also covers the WriteOut
// calls whose results were ignored.
int Finish(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Refuse("standard output", std::strerror(errno));
  return code;
}

// One line of the listing, built as its pieces come.
struct ShownLine {
  uint64_t number = 0;
  std::string held;
  bool streaming = false;  // too long to hold: written as it comes
};

void ShowPiece(ShownLine& line, const RawPiece& piece, bool raw) {
  if (raw) {
    WriteOut(piece.text);
    // The pieces come without their line ending, so it is put back here.
    if (piece.endsLine) WriteOut("\r\n");
    return;
  }
  // Tested before appending, so `held` never passes the limit. With 60,000 bytes held and a piece
  // of 10,000, the number and the held bytes go out first, and this piece and the rest of the line
  // follow directly.
  if (!line.streaming && line.held.size() + piece.text.size() > kLineHeld) {
    WriteOut(std::to_string(line.number) + ": " + Utf8Of(line.held));
    line.held.clear();
    line.streaming = true;
  }
  if (line.streaming) {
    // CP437 has one byte a character, so a piece converts correctly wherever the line was cut. The
    // fields are not split here, as that needs the whole line.
    WriteOut(Utf8Of(piece.text));
  } else {
    line.held.append(piece.text);
  }
  if (!piece.endsLine) return;
  if (!line.streaming) WriteOut(std::to_string(line.number) + ": " + EntryText(line.held));
  WriteOut("\n");
  // Clears the text and the streaming mark along with moving to the next number.
  line = ShownLine{line.number + 1};
}

// The next line of `lines`, held up to kLineHeld bytes.
FileFailure NextLine(RawLines& lines, std::string& line, bool& got) {
  line.clear();
  RawPiece piece;
  for (;;) {
    if (FileFailure err = RawNextPiece(lines, piece, got)) return err;
    if (!got) return 0;
    // Bytes past the limit are still read, only not kept, so the next call starts at the next
    // line.
    if (line.size() < kLineHeld)
      line.append(piece.text.substr(0, kLineHeld - line.size()));
    if (piece.endsLine) return 0;
  }
}

}  // namespace

int ShowList(const CountedString& home, bool raw) {
  CountedString name = Joined(home, kPlainListName);
  if (int code = OpenList(plainLines, name)) return code;
  ShownLine line{1};
  RawPiece piece;
  FileFailure err;
  for (bool got = true; err == 0;) {
    err = RawNextPiece(plainLines, piece, got);
    if (err != 0 || !got) break;
    ShowPiece(line, piece, raw);
  }
  RawClose(plainLines);
  if (err != 0) return Failure(name, err);
  return Finish(kListDone);
}

int CheckLists(const CountedString& home) {
  CountedString plainName = Joined(home, kPlainListName);
  CountedString ansiName = Joined(home, kAnsiListName);
  if (int code = OpenList(plainLines, plainName)) return code;
  if (int code = OpenList(ansiLines, ansiName)) {
    // The first list is already open and must not stay so when the second can't be opened.
    RawClose(plainLines);
    return code;
  }
  std::string plain, ansi;
  uint64_t plainRows = 0, ansiRows = 0;
  bool inStep = true;
  FileFailure err;
  // Names the list being read: it is switched before the ANSI read and back after it, so a break
  // leaves it on the one that failed.
  const CountedString* failed = &plainName;
  // Runs until both lists have ended, so the longer one is counted to its end. With 3 plain and 5
  // ANSI rows, the last two are counted but not compared, and the count check below reports them.
  for (bool plainGot = true, ansiGot = true; plainGot || ansiGot;) {
    if (plainGot && (err = NextLine(plainLines, plain, plainGot)) != 0) break;
    failed = &ansiName;
    if (ansiGot && (err = NextLine(ansiLines, ansi, ansiGot)) != 0) break;
    failed = &plainName;
    plainRows += plainGot;
    ansiRows += ansiGot;
    // Compared as stored CP437 bytes; only the message is converted.
    if (plainGot && ansiGot && WithoutColourCodes(ansi) != plain) {
      inStep = false;
      WriteOut("row " + std::to_string(plainRows) + ": " + std::string(kAnsiListName) +
               " shows \"" + Utf8Of(WithoutColourCodes(ansi)) + "\", " +
               std::string(kPlainListName) + " has \"" + Utf8Of(plain) + "\"\n");
    }
  }
  RawClose(plainLines);
  RawClose(ansiLines);
  if (err != 0) return Failure(*failed, err);
  if (plainRows != ansiRows) {
    inStep = false;
    WriteOut("row counts differ: " + std::string(kPlainListName) + " has " +
             std::to_string(plainRows) + " rows, " + std::string(kAnsiListName) + " has " +
             std::to_string(ansiRows) + "\n");
  }
  if (inStep) WriteOut("in step: " + std::to_string(plainRows) + " rows in each list\n");
  return Finish(inStep ? kListDone : kListRefused);
}
