// The text-file reader and the copy of a list onto its logoff screen.
//
// The input is a list file as it may stand on disk (lines of any length, lone
// CRs and LFs, Ctrl-Z bytes, no line end at its end). The first byte chooses
// (one time in four) to put it behind a filler of ordinary lines that ends a
// few bytes before the reader's block size, so that its lines cross a block
// boundary; it also chooses the plain or the ANSI screen.
// Checked against a small reference of the text-file rules:
// - reading line by line gives the reference's lines (cut at 255 bytes,
//   ended by CR, an LF after a CR dropped, nothing after a Ctrl-Z);
// - copying the lines in runs gives the reference's lines, each with CR LF;
// - the screen pass, over the fake devices, writes the screen of the header
//   lines, the reference's lines, the row and the closing lines, appends the
//   row to the list as the reference does (cut at the first Ctrl-Z among the
//   last 128 bytes, then the row and CR LF), ends without an error stop and
//   leaves no other file behind.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "adder/error_stop.h"
#include "adder/list_store.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "scratch_dir.h"
#include "text_reference.h"
#include "platform/files/private_file.h"
#include "platform/files/text_file.h"

namespace {

// --- Reference of the text-file rules (and text_reference.h) -------------

std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string Describe(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += "[" + Printable(l, 40) + "]";
  return Printable(text, 400);
}

TextFile reader, writer;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDir("text");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string list;
  if ((data[0] & 3) == 1) list = Filler(kTextBufferSize - data[0]);
  list.append(reinterpret_cast<const char*>(data + 1), size - 1);
  bool ansi = data[0] & 2;
  for (const std::string& name : Names()) unlink(Host(name.c_str()).c_str());
  PutFile("dlroll.!sc", list);
  std::vector<std::string> expected = RefLines(list);

  // Line by line.
  FUZZ_CHECK(TextOpenRead(reader, "T:\\DLROLL.!SC") == 0, "open for reading");
  std::vector<std::string> lines;
  for (;;) {
    bool atEnd = false;
    FUZZ_CHECK(TextAtEnd(reader, atEnd) == 0, "end test");
    if (atEnd) break;
    CountedString line;
    FUZZ_CHECK(TextReadLine(reader, line) == 0, "read");
    lines.emplace_back(View(line));
    FUZZ_CHECK(lines.size() <= expected.size() + 1, "more lines than the reference's");
  }
  TextClose(reader);
  FUZZ_CHECK(lines == expected, "read %s, reference %s", Describe(lines).c_str(),
             Describe(expected).c_str());

  // Copied in runs.
  FUZZ_CHECK(TextOpenRead(reader, "T:\\dlroll.!sc") == 0, "open for reading");
  FUZZ_CHECK(TextCreate(writer, "T:\\copy") == 0, "create");
  bool writeFailed = false;
  FUZZ_CHECK(TextCopyLines(reader, writer, writeFailed) == 0, "copy");
  TextClose(reader);
  FUZZ_CHECK(TextClose(writer) == 0, "close");
  FUZZ_CHECK(FileBytes("copy") == WithLineEnds(expected), "the copy differs from the reference");
  unlink(Host("copy").c_str());

  // The rebuild: both screens from lists of these bytes, the frame of the
  // one under test on the plain side (the other frame on the ANSI side).
  Entry entry{PadRight(MakeCounted("Night Owl"), kNameWidth),
              PadRight(MakeCounted("555-0100"), kNumberWidth),
              PadRight(MakeCounted("Hamburg"), kGroupWidth)};
  const ScreenFrame& frame = ansi ? kAnsiFrame : kPlainFrame;
  const ScreenFrame& other = ansi ? kPlainFrame : kAnsiFrame;
  ScreenPass pass{MakeCounted("T:\\logoff.asc"), MakeCounted("T:\\dlroll.!sc"), &frame,
                  ansi ? AnsiRow(entry) : PlainRow(entry), 0};
  ScreenPass otherPass{MakeCounted("T:\\logoff.ans"), MakeCounted("T:\\dlroll.!ns"), &other,
                       ansi ? PlainRow(entry) : AnsiRow(entry), kAnsiPassOffset};
  std::string row(View(pass.row));
  std::string otherRow(View(otherPass.row));
  PutFile("logoff.asc", "the old screen\r\n");
  PutFile("dlroll.!ns", list);
  CountedString journal = MakeCounted("T:\\dlroll.jnl");
  ListSharing sharing;
  FUZZ_CHECK(ListSharingOf("T:\\dlroll.!sc", sharing) == 0, "the list's sharing");
  FakeReset();
  RebuildFault fault;
  int code = FakeRun([&] { fault = RebuildBothScreens(pass, otherPass, journal, sharing); });
  FUZZ_CHECK(code == kFakeReturned && fault.error == 0,
             "the rebuild stopped with %d (fault %d at %04X): %s", code, fault.error.dosError,
             fault.place, Printable(gFake.direct).c_str());
  auto screenOf = [&](const ScreenFrame& f, const std::string& r) {
    std::vector<std::string> screen(f.header, f.header + 4);
    screen.insert(screen.end(), expected.begin(), expected.end());
    screen.insert(screen.end(), {r, std::string(f.bottom), std::string(f.last)});
    return WithLineEnds(screen);
  };
  FUZZ_CHECK(FileBytes("logoff.asc") == screenOf(frame, row), "the screen differs");
  FUZZ_CHECK(FileBytes("logoff.ans") == screenOf(other, otherRow), "the other screen differs");
  FUZZ_CHECK(FileBytes("dlroll.!sc") == RefAppend(list, row), "the appended list differs");
  FUZZ_CHECK(FileBytes("dlroll.!ns") == RefAppend(list, otherRow),
             "the other appended list differs");
  std::set<std::string> names = Names();
  FUZZ_CHECK(names == (std::set<std::string>{"dlroll.!sc", "dlroll.!ns", "logoff.asc", "logoff.ans"}),
             "files left: %zu", names.size());
  return 0;
}
