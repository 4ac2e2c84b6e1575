// The raw line reader on lists whose lines cross its buffer: a line longer
// than the buffer comes in pieces, a CR at the buffer's end still takes the
// LF that the next block begins with, and a tail behind a Ctrl-Z is read
// whole across blocks.
#include "platform/files/raw_lines.h"

#include <gtest/gtest.h>

#include "unit/file_fixture.h"

namespace {

struct Read {
  std::vector<std::string> lines;  // each with its line end
  std::string tail;
  size_t pieces = 0;
};

RawLines raw;

Read ReadAll(const std::string& dosName) {
  Read r;
  EXPECT_EQ(RawOpen(raw, dosName), 0);
  RawPiece piece;
  std::string line;
  size_t consumed = 0;  // where the next piece starts
  for (bool got = true;;) {
    EXPECT_EQ(RawNextPiece(raw, piece, got), 0);
    if (!got) break;
    ++r.pieces;
    line += std::string(piece.text) + std::string(piece.end);
    consumed += piece.text.size() + piece.end.size();
    EXPECT_EQ(RawOffset(raw), static_cast<off_t>(consumed));
    if (piece.endsLine) {
      r.lines.push_back(line);
      line.clear();
    }
  }
  EXPECT_EQ(line, "");
  std::string_view block;
  for (bool got = true;;) {
    EXPECT_EQ(RawNextTail(raw, block, got), 0);
    if (!got) break;
    r.tail += block;
  }
  RawClose(raw);
  return r;
}

class RawLinesTest : public FileFixture {};

TEST_F(RawLinesTest, LinesAcrossTheBufferKeepEveryByte) {
  const size_t block = kTextBufferSize;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string tail;
    size_t leastPieces;
  } cases[] = {
      {"a line longer than the buffer", {std::string(2 * block + 100, 'L') + "\r\n", "next\r\n"},
       "", 4},
      {"a CR that ends the buffer, its LF in the next block",
       {std::string(block - 1, 'c') + "\r\n", "after\r\n"}, "", 3},
      {"a lone CR at the buffer's end", {std::string(block - 1, 'c') + "\r", "x\r\n"}, "", 3},
      {"no line end at the end", {"one\r\n", "last"}, "", 2},
      {"a tail across blocks", {"row\r\n"}, "\x1a" + std::string(block + 7, 't'), 1},
      {"a Ctrl-Z right behind a CR", {"row\r"}, "\x1a\ntail", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    for (const std::string& l : c.lines) file += l;
    file += c.tail;
    PutFile("list", file);
    Read r = ReadAll("T:\\list");
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.tail, c.tail);
    EXPECT_GE(r.pieces, c.leastPieces);
  }
}

}  // namespace
