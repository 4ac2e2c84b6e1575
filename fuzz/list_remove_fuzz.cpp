// Taking rows out of both lists: the raw line reader and the rebuild that
// writes both lists anew and both screens from what remains.
//
// The input's first byte chooses how many rows go (0-3) and, one time in
// four, puts the list behind a filler of ordinary lines that ends a few
// bytes before the reader's block size, so that its lines cross a block
// boundary; the next bytes choose which rows; the rest is the list as it
// may stand on disk, used for both lists. Checked against a reference of
// the text-file rules (text_reference.h) and a plain split of the raw lines:
// - the raw reader gives every line with its own bytes and line end, and
//   the tail from the first Ctrl-Z on: together, the file byte for byte;
// - the rebuild, over the fake devices, leaves each list as its raw lines
//   without those taken out (a line ending in a CR alone that comes to
//   stand before one that starts with an LF ends with CR LF), then its
//   tail, so that the reference reads the list's lines before without
//   those taken out; each screen the header lines,
//   the reference's lines without those taken out and the closing lines;
//   it ends without a fault and leaves no other file behind;
// - a removal of a row past the lists' end is refused, and changes nothing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "adder/error_stop.h"
#include "adder/list_store.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "platform/files/raw_lines.h"
#include "platform/files/text_file.h"
#include "scratch_dir.h"
#include "text_reference.h"

namespace {

// The raw lines of a file, each with its line end, and its tail: a plain
// split at CR (with the LF after it), up to the first Ctrl-Z.
struct RefRaw {
  std::vector<std::string> lines;
  std::string tail;
};

RefRaw RefRawLines(const std::string& file) {
  RefRaw raw;
  size_t mark = file.find('\x1a');
  std::string text = file.substr(0, mark);
  raw.tail = mark == std::string::npos ? "" : file.substr(mark);
  for (size_t i = 0; i < text.size();) {
    size_t cr = text.find('\r', i);
    size_t end = cr == std::string::npos ? text.size() : cr + 1;
    if (cr != std::string::npos && end < text.size() && text[end] == '\n') ++end;
    raw.lines.push_back(text.substr(i, end - i));
    i = end;
  }
  return raw;
}

template <typename T>
std::vector<T> Without(const std::vector<T>& items, const RowNumbers& removed) {
  std::vector<T> kept;
  for (size_t i = 0; i < items.size(); ++i)
    if (!std::binary_search(removed.begin(), removed.end(), i + 1)) kept.push_back(items[i]);
  return kept;
}

std::string Joined(const std::vector<std::string>& lines, const char* end = "") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// The raw lines left, joined: a line ending in a CR alone that comes to
// stand before one that starts with an LF ends with CR LF instead, so that
// the two stay two lines.
std::string JoinedKept(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() && lines[i].ends_with('\r') && lines[i + 1].starts_with('\n'))
      text += '\n';
  }
  return text;
}

RawLines raw;

// Reads the plain list with the raw reader: the lines (pieces joined) and
// the tail.
RefRaw ReadRaw() {
  RefRaw got;
  FUZZ_CHECK(RawOpen(raw, "T:\\dlroll.!sc") == 0, "open");
  RawPiece piece;
  std::string line;
  for (bool more = true;;) {
    FUZZ_CHECK(RawNextPiece(raw, piece, more) == 0, "read a piece");
    if (!more) break;
    FUZZ_CHECK(piece.endsLine || piece.end.empty(), "a line end inside a line");
    line += std::string(piece.text) + std::string(piece.end);
    if (piece.endsLine) {
      got.lines.push_back(line);
      line.clear();
    }
  }
  FUZZ_CHECK(line.empty(), "a line without its last piece");
  std::string_view block;
  for (bool more = true;;) {
    FUZZ_CHECK(RawNextTail(raw, block, more) == 0, "read the tail");
    if (!more) break;
    got.tail += block;
  }
  RawClose(raw);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDir("remove");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t choice = data[0];
  size_t count = choice & 3;
  if (size < 1 + count) return 0;
  std::string list(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
  if ((choice & 0x0C) == 0) list = Filler(kTextBufferSize - 1 - (choice >> 4)) + list;
  PutFile("dlroll.!sc", list);

  RefRaw expected = RefRawLines(list);
  RefRaw got = ReadRaw();
  FUZZ_CHECK(got.lines == expected.lines, "raw lines: %zu, reference %zu", got.lines.size(),
             expected.lines.size());
  FUZZ_CHECK(got.tail == expected.tail, "the tail differs");
  FUZZ_CHECK(Joined(got.lines) + got.tail == list, "the pieces are not the file");
  std::vector<std::string> lines = RefLines(list);
  RowNumbers removed;
  for (size_t i = 0; i < count && !lines.empty(); ++i)
    removed.push_back(1 + data[1 + i] % lines.size());
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

  PutFile("dlroll.!ns", list);
  PutFile("logoff.asc", "the old screen\r\n");
  ScreenPass plain{MakeCounted("T:\\logoff.asc"), MakeCounted("T:\\dlroll.!sc"),
                   &kPlainFrame, {}, 0, false};
  ScreenPass ansi{MakeCounted("T:\\logoff.ans"), MakeCounted("T:\\dlroll.!ns"),
                  &kAnsiFrame, {}, kAnsiPassOffset, false};
  CountedString journal = MakeCounted("T:\\dlroll.jnl");
  ListSharing sharing;
  FUZZ_CHECK(ListSharingOf("T:\\dlroll.!sc", sharing) == 0, "the list's sharing");
  FakeReset();
  RebuildFault fault;
  int code = FakeRun([&] { fault = RebuildBothScreens(plain, ansi, journal, sharing, removed); });
  FUZZ_CHECK(code == kFakeReturned && fault.error == 0, "the rebuild failed: %d, %d at %04X",
             code, fault.error.dosError, fault.place);

  std::string keptList = JoinedKept(Without(expected.lines, removed)) + expected.tail;
  FUZZ_CHECK(FileBytes("dlroll.!sc") == keptList, "the plain list differs");
  FUZZ_CHECK(RefLines(keptList) == Without(lines, removed), "the list's rows are not those kept");
  FUZZ_CHECK(FileBytes("dlroll.!ns") == keptList, "the ANSI list differs");
  auto screenOf = [&](const ScreenFrame& f) {
    std::vector<std::string> screen(f.header, f.header + 4);
    for (const std::string& l : Without(lines, removed)) screen.push_back(l);
    screen.insert(screen.end(), {std::string(f.bottom), std::string(f.last)});
    return Joined(screen, "\r\n");
  };
  FUZZ_CHECK(FileBytes("logoff.asc") == screenOf(kPlainFrame), "the plain screen differs");
  FUZZ_CHECK(FileBytes("logoff.ans") == screenOf(kAnsiFrame), "the ANSI screen differs");
  std::set<std::string> names = Names();
  FUZZ_CHECK(names == (std::set<std::string>{"dlroll.!sc", "dlroll.!ns", "logoff.asc",
                                             "logoff.ans"}),
             "files left: %zu", names.size());

  // One row past the end: refused, with the lists' row count, and nothing
  // changed.
  std::string before = FileBytes("dlroll.!sc");
  RowNumbers past = {lines.size() - removed.size() + 1};
  FakeReset();
  code = FakeRun([&] { fault = RebuildBothScreens(plain, ansi, journal, sharing, past); });
  FUZZ_CHECK(code == kFakeReturned && fault.error == kRemovalRefused &&
                 fault.rows[0] == past[0] - 1 && fault.rows[1] == past[0] - 1,
             "a row past the end: %d, %d", code, fault.error.dosError);
  FUZZ_CHECK(FileBytes("dlroll.!sc") == before && FileBytes("dlroll.!ns") == before &&
                 FileBytes("logoff.asc") == screenOf(kPlainFrame) && Names() == names,
             "a refused removal changed a file");
  return 0;
}
