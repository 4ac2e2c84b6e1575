/*
 * These tests drive the text file functions end to end: each puts bytes under a test directory,
 * works on them through DOS names such as t:\list.txt, and then compares bytes, modes and
 * directory entries on the host. Reading, creating, appending and replacing share the static
 * gFile, so a test has to close or discard it before the next open. Writes are buffered, which is
 * why many checks come only after TextClose and why a disk error may first appear there. Tests
 * that lower a process limit or change the user do so in a child and get the result back as its
 * exit code. The copy tests at the end compare the library with small models of the line rules
 * written here.
 */
#include "platform/files/text_file.h"

#include <random>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/hidden_names.h"
#include "tests/unit/file_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Text files are kept static: each holds a large buffer.
TextFile gFile;

// Adds two helpers around gFile, so a test can name a file and compare whole lists of lines.
class TextFileTest : public FileFixture {
 protected:
  // gFile outlives the test object. An ASSERT that ends a test early would leave it open for the
  // next one, so it is discarded here, before the base fixture does its own teardown.
  void TearDown() override {
    TextDiscard(gFile);
    FileFixture::TearDown();
  }

  // Every line of the file, read until TextAtEnd says there are no more.
  Lines ReadAll(const std::string& dosName) {
    // The checks in this helper are EXPECTs because gtest's ASSERT macros work only in functions
    // returning void. If TextAtEnd fails, the loop ends too and the caller sees a list that is too
    // short.
    Lines lines;
    EXPECT_EQ(TextOpenRead(gFile, dosName), 0) << dosName;
    bool atEnd = false;
    while (TextAtEnd(gFile, atEnd) == 0 && !atEnd) {
      CountedString line;
      EXPECT_EQ(TextReadLine(gFile, line), 0);
      lines.emplace_back(View(line));
    }
    EXPECT_EQ(TextClose(gFile), 0);
    return lines;
  }

  // Opens with the given function, writes the lines and closes, returning the first error met. The
  // pointer type matters for TextOpenAppend, which also has an overload taking an AppendMark: it
  // picks the one with two arguments.
  int WriteFile(FileFailure (*open)(TextFile&, std::string_view),
                const std::string& dosName, const Lines& lines) {
    int err = open(gFile, dosName);
    if (err != 0) return err;
    for (const std::string& line : lines) {
      err = TextWriteLine(gFile, line);
      if (err != 0) {
        // The write error is the one to report, so the file is dropped here rather than closed,
        // and gFile is free for the next open.
        TextDiscard(gFile);
        return err;
      }
    }
    return TextClose(gFile);
  }
};

TEST_F(TextFileTest, ReadsLinesByTheDosRules) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // Longer than the 255 characters a counted line holds. With 300 bytes before a CR LF the reader
  // keeps 255 and drops the other 45 together with the CR LF; a further LF is then the first byte
  // of the next line, as in "\ntail".
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"LF alone is a byte", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF after a line end is a byte", "one\r\n\nx", {"one", "\nx"}},
      {"LF before CR LF", "one\n\r\n", {"one\n"}},
      {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z first", "\x1Aone\r\n", {}},
      {"Ctrl-Z after a line end", "one\r\n\x1A", {"one"}},
      {"Ctrl-Z between CR and LF", "one\r\x1A\ntwo", {"one"}},
      {"long lines are cut at 255", longLine + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"exactly 255", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
      {"cut line skipped through its LF", longLine + "\r\n\ntail",
       {std::string(255, 'x'), "\ntail"}},
  };
  for (const Case& c : cases) {
    PutFile("LIST.TXT", c.bytes);
    // The file is stored as LIST.TXT and opened in lower case, so each case also relies on the
    // lookup ignoring case.
    EXPECT_EQ(ReadAll("t:\\list.txt"), c.lines) << c.what;
  }
}

// `size` bytes of complete lines; their text is added to `lines`.
std::string Filler(size_t size, Lines& lines) {
  // The result is exactly `size` bytes, which must be at least 2 for the last CR LF. For 250, two
  // lines of 98 characters and CR LF take 200, and the last line gets 48 dashes and its CR LF.
  std::string bytes;
  // Stopping at 102 or fewer leaves at least 3 bytes, so the last line has from 1 to 100
  // characters after a full line has been taken off.
  while (size - bytes.size() > 102) {
    std::string line = "line " + std::to_string(lines.size());
    line.resize(98, '.');
    lines.push_back(line);
    bytes += line + "\r\n";
  }
  std::string last(size - bytes.size() - 2, '-');
  lines.push_back(last);
  return bytes + last + "\r\n";
}

TEST_F(TextFileTest, LinesAcrossTheBufferBoundary) {
  struct Case {
    const char* what;
    // Sets where the tail falls against the buffer's edge. With block - 3, "ab" takes the two
    // bytes before the last, CR is the last byte of the block and LF the first of the next.
    size_t before;     // bytes of filler lines before `tail`
    std::string tail;
    Lines tailLines;
  };
  // Offsets are reckoned from the real buffer size, so the cases stay on the boundary if that
  // constant changes. In the case at block - 300, 299 characters run up to block - 2 and the CR
  // again lands on block - 1.
  const size_t block = kTextBufferSize;
  const std::string cut(255, 'c');
  const Case cases[] = {
      {"CR last in the block, LF first in the next", block - 3,
       "ab\r\nnext\r\n", {"ab", "next"}},
      {"CR last in the block, no LF", block - 3, "ab\rnext\r\n", {"ab", "next"}},
      {"CR last in the block, LF then LF", block - 3, "ab\r\n\nnext",
       {"ab", "\nnext"}},
      {"line split by the boundary", block - 2, "abcd\r\nnext",
       {"abcd", "next"}},
      {"cut line across the boundary", block - 100,
       std::string(400, 'c') + "\r\nnext", {cut, "next"}},
      {"cut line with CR last in the block", block - 300,
       std::string(299, 'c') + "\r\nnext", {cut, "next"}},
      {"Ctrl-Z first in the next block", block - 2, "ab\x1Anext\r\n", {"ab"}},
      {"line end last, then a Ctrl-Z", block, "\x1Anext\r\n", {}},
      {"a line longer than a block", block - 10,
       std::string(block + 20, 'z') + "\r\nnext", {std::string(255, 'z'), "next"}},
  };
  for (const Case& c : cases) {
    Lines expected;
    // Filler adds its own lines to `expected`, so it has to run before the tail's lines are put
    // after them.
    std::string bytes = Filler(c.before, expected) + c.tail;
    expected.insert(expected.end(), c.tailLines.begin(), c.tailLines.end());
    PutFile("BIG.TXT", bytes);
    EXPECT_EQ(ReadAll("t:\\BIG.TXT"), expected) << c.what;
  }
}

TEST_F(TextFileTest, ReadingAtTheEndGivesEmptyLines) {
  PutFile("ONE.TXT", "only\r\n");
  ASSERT_EQ(TextOpenRead(gFile, "t:\\one.txt"), 0);
  CountedString line;
  EXPECT_EQ(TextReadLine(gFile, line), 0);
  EXPECT_EQ(View(line), "only");
  // Two rounds show that reading past the end changes nothing: the second read again succeeds with
  // an empty line.
  for (int i = 0; i < 2; ++i) {
    // Old text is put in the line first, so a length of 0 proves that the read cleared it.
    line = MakeCounted("stale");
    bool atEnd = false;
    EXPECT_EQ(TextAtEnd(gFile, atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(TextReadLine(gFile, line), 0);
    EXPECT_EQ(line.length, 0);
  }
  EXPECT_EQ(TextClose(gFile), 0);
}

TEST_F(TextFileTest, WritesLinesWithCrLf) {
  // Longer than the whole buffer, so one line has to be written in parts. Writing has no 255
  // limit: this line and the one of 300 bytes must arrive uncut.
  const std::string huge(kTextBufferSize + 1000, 'h');
  Lines lines = {"one", "", std::string(300, 'l'), "two\n", huge};
  for (int i = 0; i < 5000; ++i) lines.push_back("row " + std::to_string(i));
  std::string expected;
  // A line's own bytes pass through as they are; "two\n" keeps its LF and still gets CR LF after
  // it.
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(WriteFile(TextCreate, "t:\\Out.Txt", lines), 0);
  EXPECT_EQ(FileBytes("Out.Txt"), expected);
  EXPECT_EQ(Mode("Out.Txt"), 0644u);  // 0666 less the umask
}

TEST_F(TextFileTest, CreateTruncatesTheFileFoundWithoutRegardToCase) {
  MakeDir("Text");
  PutFile("Text/LIST.TXT", "old contents that are longer\r\n");
  EXPECT_EQ(WriteFile(TextCreate, "t:\\text\\list.txt", {"new"}), 0);
  EXPECT_EQ(Entries("Text"), Lines{"LIST.TXT"});
  EXPECT_EQ(FileBytes("Text/LIST.TXT"), "new\r\n");
  // The directory is matched without regard to case, but a file not found there gets the caller's
  // spelling, NewOne.Txt.
  EXPECT_EQ(WriteFile(TextCreate, "t:\\TEXT\\NewOne.Txt", {"x"}), 0);
  EXPECT_EQ(Entries("Text"), (Lines{"LIST.TXT", "NewOne.Txt"}));
}

TEST_F(TextFileTest, CreateKeepingMakesAMissingFileAndKeepsAnExistingOne) {
  PutFile("LIST.TXT", "a row another node added\r\n");
  // Opened and closed without a write, so any change in the bytes would come from the opening
  // itself.
  ASSERT_EQ(TextCreateKeeping(gFile, "t:\\list.txt"), 0);
  EXPECT_EQ(TextClose(gFile), 0);
  EXPECT_EQ(FileBytes("LIST.TXT"), "a row another node added\r\n");
  ASSERT_EQ(TextCreateKeeping(gFile, "t:\\new.txt"), 0);
  EXPECT_EQ(TextClose(gFile), 0);
  EXPECT_EQ(FileBytes("new.txt"), "");
}

TEST_F(TextFileTest, OpenErrors) {
  PutFile("PLAIN.TXT", "plain\r\n");
  PutFile("RO.TXT", "kept\r\n", 0444);
  MakeDir("Sub");
  using Open = FileFailure (*)(TextFile&, std::string_view);
  struct Case {
    const char* what;
    Open open;
    const char* dosName;
    // The cases fix which code wins: 2 when just the file is missing, 3 when a directory on the
    // path is missing or is a plain file, 5 when the name is a directory or a read-only file is to
    // be written.
    int expected;
  };
  const Case cases[] = {
      {"read", TextOpenRead, "t:\\missing.txt", 2},
      {"read", TextOpenRead, "t:\\nodir\\plain.txt", 3},
      {"read", TextOpenRead, "t:\\plain.txt\\x.txt", 3},
      {"read", TextOpenRead, "t:\\sub", 5},
      {"read", TextOpenRead, "t:\\ro.txt", 0},
      {"create", TextCreate, "t:\\nodir\\new.txt", 3},
      {"create", TextCreate, "t:\\sub", 5},
      {"create", TextCreate, "t:\\ro.txt", 5},
      {"create keeping", TextCreateKeeping, "t:\\nodir\\new.txt", 3},
      {"create keeping", TextCreateKeeping, "t:\\ro.txt", 5},
      {"append", TextOpenAppend, "t:\\missing.txt", 2},
      {"append", TextOpenAppend, "t:\\nodir\\plain.txt", 3},
      {"append", TextOpenAppend, "t:\\sub", 5},
      {"append", TextOpenAppend, "t:\\ro.txt", 5},
      {"replace", TextCreateReplacing, "t:\\nodir\\new.txt", 3},
      {"replace", TextCreateReplacing, "t:\\sub", 5},
      {"replace", TextCreateReplacing, "t:\\ro.txt", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.open(gFile, c.dosName), c.expected) << c.what << " " << c.dosName;
    // The descriptor tells whether the file is open: it is valid exactly when the open returned 0.
    EXPECT_EQ(gFile.fd >= 0, c.expected == 0) << c.what << " " << c.dosName;
    // Closing after a failed open must return 0 as well, so callers may close without asking
    // whether the open worked.
    EXPECT_EQ(TextClose(gFile), 0);
  }
  // The read-only file stays as it was, even for root.
  EXPECT_EQ(FileBytes("RO.TXT"), "kept\r\n");
  EXPECT_EQ(Mode("RO.TXT"), 0444u);
  EXPECT_EQ(Entries(), (Lines{"PLAIN.TXT", "RO.TXT", "Sub"}));
}

TEST_F(TextFileTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once "new" is appended
  };
  // With 200 bytes after it, a mark at offset 0 lies outside the last 128. In the last case the
  // file has 204 bytes, the window starts at 76, and the cut falls at the mark at 201, not at the
  // one at 0.
  const std::string b200(200, 'b');
  // Puts the mark at offset 10 for the two edge cases. With 128 bytes behind it the file has 139
  // and the window starts at 11, so the mark stays; with 127 behind it the window starts at 10 and
  // the file is cut there.
  const std::string b10(10, 'b');
  const Case cases[] = {
      {"no mark", "a\r\n", "a\r\nnew\r\n"},
      {"no line end is put first", "a", "anew\r\n"},
      {"empty file", "", "new\r\n"},
      {"trailing mark", "a\r\n\x1A", "a\r\nnew\r\n"},
      {"the first of several marks", "a\r\n\x1A" "b\x1A", "a\r\nnew\r\n"},
      {"mark in a short file", "\x1A" "abc", "new\r\n"},
      {"mark before the last 128 bytes", "\x1A" + b200, "\x1A" + b200 + "new\r\n"},
      {"mark 129 bytes from the end", b10 + "\x1A" + std::string(128, 'c'),
       b10 + "\x1A" + std::string(128, 'c') + "new\r\n"},
      {"mark 128 bytes from the end", b10 + "\x1A" + std::string(127, 'c'),
       b10 + "new\r\n"},
      {"earlier mark outside, later ones inside",
       "\x1A" + b200 + "\x1A" + "c\x1A", "\x1A" + b200 + "new\r\n"},
  };
  for (const Case& c : cases) {
    PutFile("Chat.Log", c.before);
    EXPECT_EQ(WriteFile(TextOpenAppend, "t:\\CHAT.LOG", {"new"}), 0) << c.what;
    EXPECT_EQ(FileBytes("Chat.Log"), c.after) << c.what;
    // Cutting back gives the file its old bytes, the cut-off mark included.
    PutFile("Chat.Log", c.before);
    AppendMark mark;
    ASSERT_EQ(TextOpenAppend(gFile, "t:\\CHAT.LOG", mark), 0) << c.what;
    EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
    EXPECT_EQ(TextClose(gFile), 0);
    // Called after the close and given just the mark, which therefore has to carry what is needed
    // to find the file and restore its end.
    EXPECT_EQ(TextCutBack(mark), 0);
    EXPECT_EQ(FileBytes("Chat.Log"), c.before) << c.what;
  }
}

TEST_F(TextFileTest, AppendCutShortByTheFileSizeLimitIsCutBackWhole) {
  // 998 characters and CR LF make 1000 bytes. Under a limit of 1040, 40 bytes of the 81-byte row
  // fit and the rest fails.
  const std::string list = std::string(998, 'r') + "\r\n";
  PutFile("LIST.TXT", list);
  // The limit is set in a child because lowering the hard limit can't be undone without privilege.
  // Small exit codes name the step that failed; the expected 101 is what TextClose returned.
  int code = ExitCodeOfChild([&] {
    // SIGXFSZ would end the process by default. Ignored, it lets the write past the limit fail
    // with an error that the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1040, 1040};  // room for part of the row only
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    AppendMark mark;
    if (TextOpenAppend(gFile, "t:\\list.txt", mark) != 0) return 2;
    // The result is not looked at: a short row stays in the buffer, and the error is expected from
    // the close.
    TextWriteLine(gFile, std::string(79, 'n'));
    int closed = TextClose(gFile);
    if (FileBytes("LIST.TXT").size() != 1040) return 3;  // a torn row
    if (TextCutBack(mark) != 0) return 4;
    return closed;
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(FileBytes("LIST.TXT"), list);
}

// A list whose Ctrl-Z tail reaches past the file size limit: the row meets
// the limit, and taking the append back must not lose the tail, which the
// door could never write back there.
TEST_F(TextFileTest, AppendUnderTheLimitKeepsACtrlZTailPastIt) {
  // The Ctrl-Z stands at offset 6000 and the file has 6101 bytes, so the mark is among the last
  // 128. The 81-byte row starts at 6000 and meets the limit at 6040, so the tail from there on
  // must never have been cut off.
  const std::string list = std::string(5998, 'r') + "\r\n\x1a" + std::string(100, 't');
  PutFile("LIST.TXT", list);
  int code = ExitCodeOfChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {6040, 6040};  // inside the tail
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    AppendMark mark;
    if (TextOpenAppend(gFile, "t:\\list.txt", mark) != 0) return 2;
    TextWriteLine(gFile, std::string(79, 'n'));
    int closed = TextClose(gFile);
    if (TextCutBack(mark) != 0) return 4;
    return closed;
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(FileBytes("LIST.TXT"), list);
}

// The new bytes go over the tail first; the list is cut at their end only
// once they are written, and a reader meanwhile still stops at a Ctrl-Z.
TEST_F(TextFileTest, AppendOverACtrlZTailCutsOnlyAfterTheWrite) {
  const std::string head = "a\r\n";
  const std::string tail = "\x1a" + std::string(100, 't');
  const std::string row(20, 'n');
  PutFile("LIST.TXT", head + tail);
  AppendMark mark;
  ASSERT_EQ(TextOpenAppend(gFile, "t:\\list.txt", mark), 0);
  EXPECT_EQ(FileBytes("LIST.TXT"), head + tail);  // nothing cut yet
  EXPECT_EQ(TextWriteLine(gFile, row), 0);
  EXPECT_EQ(TextClose(gFile), 0);
  // The row ends at offset 25 while the file was 104 bytes long. Without a Ctrl-Z right after the
  // row, the leftover bytes of the tail would show up here as a third line.
  EXPECT_EQ(ReadAll("t:\\list.txt"), (Lines{"a", row}));
  // The cut is a separate step that needs the mark, taken once the close has reported the row as
  // written.
  TextCutAppendEnd(mark);
  EXPECT_EQ(FileBytes("LIST.TXT"), head + row + "\r\n");
  // The plain opening for appending cuts at once when it closes.
  PutFile("LIST.TXT", head + tail);
  // This overload hands out no mark, so no later call could finish the cut.
  EXPECT_EQ(WriteFile(TextOpenAppend, "t:\\list.txt", {row}), 0);
  EXPECT_EQ(FileBytes("LIST.TXT"), head + row + "\r\n");
}

// A link is followed unless another user may have planted it: owned by
// neither the door's user nor root, in a directory others may write.
TEST_F(TextFileTest, LinkAnotherUserMayHavePlantedIsRefused) {
  struct Case {
    const char* what;
    mode_t dirMode;
    uid_t linkOwner;  // -1: the test's own user
    int code;
  } cases[] = {
      {"own link, anyone may write the directory", 0777, static_cast<uid_t>(-1), 0},
      {"another user's link, only its owner may write the directory", 0755, 65534, 0},
      {"another user's link, anyone may write the directory", 0777, 65534, 5},
      {"another user's link, a sticky directory anyone may write", 01777, 65534, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A skip ends the whole test, not just this round. The case that needs no root stands first,
    // so it runs for an ordinary user too.
    if (c.linkOwner != static_cast<uid_t>(-1) && geteuid() != 0)
      GTEST_SKIP() << "needs root to give a link to another user";
    std::filesystem::remove_all(Host("Open"));
    MakeDir("Open");
    PutFile("target.txt", "line\r\n");
    ASSERT_EQ(symlink(Host("target.txt").c_str(), Host("Open/LIST.TXT").c_str()), 0);
    if (c.linkOwner != static_cast<uid_t>(-1)) {
      // lchown changes the link itself; chown would follow it and give away target.txt instead.
      ASSERT_EQ(lchown(Host("Open/LIST.TXT").c_str(), c.linkOwner, c.linkOwner), 0);
    }
    // The mode is set by chmod, which the umask doesn't touch, so the directory really gets write
    // permission for others.
    chmod(Host("Open").c_str(), c.dirMode);
    EXPECT_EQ(TextOpenRead(gFile, "t:\\open\\list.txt"), c.code);
    TextDiscard(gFile);
    EXPECT_EQ(WriteFile(TextOpenAppend, "t:\\open\\list.txt", {"more"}), c.code);
    // An accepted append goes through the link into the target; a refused one must not have
    // touched it.
    EXPECT_EQ(FileBytes("target.txt"), c.code == 0 ? "line\r\nmore\r\n" : "line\r\n");
    chmod(Host("Open").c_str(), 0755);
  }
}

TEST_F(TextFileTest, FullDiskGives101) {
  // Makes d:\full reach /dev/full, the Linux device on which every write fails for want of space.
  env_.Set("DIALROLL_DRIVE_D", "/dev");
  using Open = FileFailure (*)(TextFile&, std::string_view);
  const std::pair<const char*, Open> opens[] = {{"create", TextCreate},
                                                {"append", TextOpenAppend}};
  for (auto [what, open] : opens) {
    // A short line fails when the buffer is written out at close...
    ASSERT_EQ(open(gFile, "d:\\FULL"), 0) << what;
    EXPECT_EQ(TextWriteLine(gFile, "line"), 0) << what;
    EXPECT_EQ(TextClose(gFile), 101) << what;
    // ...a long one when it is written.
    ASSERT_EQ(open(gFile, "d:\\full"), 0) << what;
    // This text with its CR LF is larger than the buffer, so part of it must go to the device
    // during the call.
    EXPECT_EQ(TextWriteLine(gFile, std::string(kTextBufferSize, 'x')), 101);
    // The error sticks: a short line that would fit in the buffer is refused too, and the close
    // reports 101 again.
    EXPECT_EQ(TextWriteLine(gFile, "more"), 101) << what;
    EXPECT_EQ(TextClose(gFile), 101) << what;
  }
}

TEST_F(TextFileTest, ReplacingKeepsTheOldFileUntilClose) {
  MakeDir("Text");
  // A mode that a new file would not get under the usual umask, so finding 0640 at the end shows
  // it was taken from the old screen.
  PutFile("Text/LOGOFF.ASC", "old screen\r\n", 0640);
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\text\\logoff.asc"), 0);
  EXPECT_EQ(TextWriteLine(gFile, "new screen"), 0);
  // TextFinish completes the new file without putting it in place, so the old screen can still be
  // checked before the close.
  EXPECT_EQ(TextFinish(gFile), 0);
  // Written beside the old file under no name (O_TMPFILE): a kill leaves nothing.
  EXPECT_EQ(Entries("Text"), Lines{"LOGOFF.ASC"});
  EXPECT_EQ(FileBytes("Text/LOGOFF.ASC"), "old screen\r\n");

  EXPECT_EQ(TextClose(gFile), 0);
  EXPECT_EQ(Entries("Text"), Lines{"LOGOFF.ASC"});
  EXPECT_EQ(FileBytes("Text/LOGOFF.ASC"), "new screen\r\n");
  EXPECT_EQ(Mode("Text/LOGOFF.ASC"), 0640u);
}

TEST_F(TextFileTest, ScreenPutInPlaceCanBeTakenBackUntilClose) {
  for (bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "old screen" : "no old screen");
    if (hadOld) PutFile("LOGOFF.ASC", "old\r\n", 0640);
    Lines before = Entries();
    ASSERT_EQ(TextCreateReplacing(gFile, "t:\\logoff.asc"), 0);
    EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
    ASSERT_EQ(TextPutInPlace(gFile), 0);
    // An existing screen keeps its spelling; where there was none, the name is the one passed to
    // the open.
    std::string shown = hadOld ? "LOGOFF.ASC" : "logoff.asc";
    EXPECT_EQ(FileBytes(shown), "new\r\n");
    // Discarding after TextPutInPlace undoes the step: the old screen comes back, or the new one
    // is removed if there was nothing before.
    TextDiscard(gFile);
    EXPECT_EQ(Entries(), before);
    if (hadOld) {
      EXPECT_EQ(FileBytes(shown), "old\r\n");
    }

    ASSERT_EQ(TextCreateReplacing(gFile, "t:\\logoff.asc"), 0);
    EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
    ASSERT_EQ(TextPutInPlace(gFile), 0);
    // The same steps ending in a close instead: the new screen stays, and the old one must leave
    // no entry behind.
    EXPECT_EQ(TextClose(gFile), 0);
    EXPECT_EQ(Entries(), Lines{shown});
    EXPECT_EQ(FileBytes(shown), "new\r\n");
    // Clears the directory, so the second round starts without a screen.
    unlink(Host(shown).c_str());
  }
}

TEST_F(TextFileTest, LeftoverSweepRemovesHiddenFilesOfEndedProcessesOnly) {
  // A child that ends at once supplies the number of a process that is no longer running.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  // The child has to be waited for: until then it is a zombie and its process number still counts
  // as in use.
  waitpid(ended, nullptr, 0);
  const std::string host = HiddenHostName() + ".";
  const std::string gone = ".LOGOFF.ASC." + host + std::to_string(ended) + ".3";
  // The parent is still running during the test, so its number stands for a door at work.
  const std::string alive = ".LOGOFF.ASC." + host + std::to_string(getppid()) + ".4";
  // Another machine's, and an older door's without a host name, go only
  // once they are old.
  const std::string elsewhere = ".LOGOFF.ASC.node9." + std::to_string(ended) + ".6";
  const std::string older = ".LOGOFF.ASC." + std::to_string(ended) + ".7";
  // Besides the names set up above, these are kept for their form: a part that is no process
  // number, too few parts, and a hidden file belonging to another screen.
  const Lines kept = {".LOGOFF.ASC.x.1", ".LOGOFF.ASC.12", ".OTHER.ASC." + host +
                      std::to_string(ended) + ".5", alive, elsewhere, older};
  PutFile("LOGOFF.ASC", "old\r\n");
  PutFile(gone, "left by a killed door");
  for (const std::string& name : kept) PutFile(name, "not ours to remove");
  TextRemoveLeftovers("t:\\logoff.asc");
  // A replacement leaves the others' hidden files alone.
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\logoff.asc"), 0);
  EXPECT_EQ(TextClose(gFile), 0);
  Lines expected = kept;
  expected.push_back("LOGOFF.ASC");
  // The list is compared with the directory's entries in sorted order, so the expected names are
  // sorted too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

// A door killed before its first screen stood left its hidden file where
// the screen goes: the sweep finds it there, screen or not.
TEST_F(TextFileTest, LeftoverSweepLooksWhereAScreenNotThereYetGoes) {
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  // No screen exists to lend its spelling, so the hidden name uses the lower case of the name
  // passed to the sweep.
  PutFile(".logoff.asc." + HiddenHostName() + "." + std::to_string(ended) + ".1", "half");
  TextRemoveLeftovers("t:\\logoff.asc");
  EXPECT_EQ(Entries(), Lines{});
}

// How the old screen stands when a new one replaces it.
struct ScreenSetup {
  const char* what;
  bool asOtherUser;  // the door runs as `nobody` (needs root to arrange)
  mode_t dirMode;
  mode_t fileMode;
  uid_t owner;
  gid_t group;
  // Chooses how the screen is reached: through a symbolic link in another directory, by a second
  // hard link, or as a plain file.
  const char* extra;  // "symlink", "hardlink" or ""
  // The child's exit code: 0 when the replacement went through, otherwise the error from the open
  // or the close.
  int expected;
};

class ReplacingScreenTest : public TextFileTest,
                            public ::testing::WithParamInterface<ScreenSetup> {};

constexpr uid_t kNobody = 65534;
constexpr uid_t kOwn = static_cast<uid_t>(-1);  // the test's own user and group

TEST_P(ReplacingScreenTest, KeepsWhatTheOldScreenWas) {
  const ScreenSetup& c = GetParam();
  if ((c.asOtherUser || c.owner != kOwn) && geteuid() != 0)
    GTEST_SKIP() << "needs root to give files to other users";
  uid_t owner = c.owner == kOwn ? geteuid() : c.owner;
  gid_t group = c.group == kOwn ? getegid() : c.group;
  // The child may run as another user, who must be able to pass through the test directory to
  // reach the screen.
  chmod(dir_.c_str(), 0755);
  MakeDir("text");
  std::string screen = "text/LOGOFF.ASC";
  std::string shown = screen;  // where the screen's bytes end up
  if (std::string(c.extra) == "symlink") {
    MakeDir("real");
    shown = "real/screen.asc";
    // A relative target is resolved from the link's own directory, text, hence the leading "..".
    ASSERT_EQ(symlink("../real/screen.asc", Host(screen).c_str()), 0);
  }
  PutFile(shown, "old\r\n", c.fileMode);
  if (std::string(c.extra) == "hardlink") {
    ASSERT_EQ(link(Host(shown).c_str(), Host("text/other.asc").c_str()), 0);
  }
  ASSERT_EQ(chown(Host(shown).c_str(), owner, group), 0);
  // The directory's mode comes after all files are made, since 0555 would keep an ordinary user
  // from adding them.
  chmod(Host("text").c_str(), c.dirMode);
  struct stat before;
  ASSERT_EQ(stat(Host(shown).c_str(), &before), 0);

  // Giving up root can't be taken back, so the door's part runs in a child while the parent keeps
  // the rights to check and tidy up.
  int code = ExitCodeOfChild([&] {
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code 99
    // keeps this failure apart from the file errors.
    if (c.asOtherUser && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 99;
    int err = TextCreateReplacing(gFile, "t:\\text\\logoff.asc");
    if (err != 0) return err;
    TextWriteLine(gFile, "new");
    return static_cast<int>(TextClose(gFile));
  });
  EXPECT_EQ(code, c.expected);
  struct stat after;
  ASSERT_EQ(stat(Host(shown).c_str(), &after), 0);
  EXPECT_EQ(FileBytes(shown), c.expected == 0 ? "new\r\n" : "old\r\n");
  // Owner, group and mode must be unchanged whether the replacement was made or refused.
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
  EXPECT_EQ(after.st_mode & 07777, c.fileMode);
  if (std::string(c.extra) == "symlink") {
    struct stat link;
    ASSERT_EQ(lstat(Host(screen).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
  }
  if (std::string(c.extra) == "hardlink") {
    // The same inode means the new text was written into the old file. A rename would have left
    // the second name with the old text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FileBytes("text/other.asc"), FileBytes(shown));
  }
  chmod(Host("text").c_str(), 0755);
  Lines names = Entries("text");
  // Hidden names start with a dot, so one found here is a temporary file that was not removed.
  for (const std::string& n : names) EXPECT_NE(n[0], '.') << "left behind: " << n;
}

// The door can't make a root-owned file or add names to a 0555 directory, yet those screens must
// be replaced because the files are writable. A root-owned 0644 screen must be refused with 5,
// although its 0777 directory would permit a rename.
INSTANTIATE_TEST_SUITE_P(
    Setups, ReplacingScreenTest,
    ::testing::Values(
        ScreenSetup{"a symlinked screen's target", false, 0755, 0644, kOwn, kOwn,
                    "symlink", 0},
        ScreenSetup{"a screen with a second link", false, 0755, 0644, kOwn, kOwn,
                    "hardlink", 0},
        ScreenSetup{"another user's and group's screen, by root", false, 0755, 0640,
                    4321, 8765, "", 0},
        ScreenSetup{"a screen the door may not write", true, 0777, 0644, 0, 0, "", 5},
        ScreenSetup{"an owner the door may not give", true, 0777, 0666, 0, 0, "", 0},
        ScreenSetup{"a directory the door may not write", true, 0555, 0666, 0, 0, "", 0},
        ScreenSetup{"the door's own screen in a directory it can't write", true,
                    0555, 0644, kNobody, kNobody, "", 0}),
    [](const ::testing::TestParamInfo<ScreenSetup>& info) {
      // Test names may hold only letters, digits and underscores, so "a symlinked screen's target"
      // becomes a_symlinked_screen_s_target.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(TextFileTest, ReplacingCreatesANewFileUnderItsNameAsWritten) {
  // With this umask a new file's 0666 becomes 0640, which shows that the umask is respected when
  // there is no old mode to take over.
  umask(027);
  EXPECT_EQ(WriteFile(TextCreateReplacing, "t:\\Logoff.Ans", {"a", "b"}), 0);
  EXPECT_EQ(Entries(), Lines{"Logoff.Ans"});
  EXPECT_EQ(FileBytes("Logoff.Ans"), "a\r\nb\r\n");
  EXPECT_EQ(Mode("Logoff.Ans"), 0640u);
}

TEST_F(TextFileTest, DiscardedReplacementLeavesTheOldFile) {
  PutFile("LOGOFF.ASC", "old\r\n");
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\logoff.asc"), 0);
  EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
  TextDiscard(gFile);
  EXPECT_EQ(Entries(), Lines{"LOGOFF.ASC"});
  EXPECT_EQ(FileBytes("LOGOFF.ASC"), "old\r\n");
}

TEST_F(TextFileTest, FailedReplacementLeavesTheOldFile) {
  struct Case {
    const char* what;
    // Both counts pass the limit of 65536 bytes: 1000 lines make 100000 bytes and 5000 make
    // 500000. What differs is whether they also overfill the buffer.
    size_t lines;  // of 100 bytes each, against a 64 KiB file size limit
  };
  const Case cases[] = {
      {"write fails at close", 1000},
      {"write fails on a line", 5000},
  };
  for (const Case& c : cases) {
    PutFile("LOGOFF.ASC", "old\r\n", 0600);
    int code = ExitCodeOfChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {64 * 1024, 64 * 1024};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
      if (TextCreateReplacing(gFile, "t:\\logoff.asc") != 0) return 2;
      int lineErr = 0;
      for (size_t i = 0; i < c.lines && lineErr == 0; ++i) {
        lineErr = TextWriteLine(gFile, std::string(98, 'n'));
      }
      bool failedOnALine = lineErr != 0;
      // A line can fail only once the buffer has to be written out; until then the error waits for
      // the close. This checks that it came where the buffer size says.
      if (failedOnALine != (c.lines * 100 > kTextBufferSize)) return 3;
      // After a failed line the close must still return 101, so it can't put a half-written screen
      // in place.
      return static_cast<int>(TextClose(gFile));
    });
    EXPECT_EQ(code, 101) << c.what;
    EXPECT_EQ(Entries(), Lines{"LOGOFF.ASC"}) << c.what;
    EXPECT_EQ(FileBytes("LOGOFF.ASC"), "old\r\n") << c.what;
    EXPECT_EQ(Mode("LOGOFF.ASC"), 0600u) << c.what;
  }
}

TEST_F(TextFileTest, FailedRenameRemovesTheTemporaryFile) {
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\LOGOFF.ASC"), 0);
  EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
  // Something puts a directory where the screen goes before it is closed.
  MakeDir("LOGOFF.ASC");
  // A file inside lets the last check see that the directory itself came through unchanged.
  PutFile("LOGOFF.ASC/inside", "x");
  EXPECT_NE(TextClose(gFile), 0);
  EXPECT_EQ(Entries(), Lines{"LOGOFF.ASC"});
  EXPECT_EQ(Entries("LOGOFF.ASC"), Lines{"inside"});
}

// Room made ahead and not used goes back when the file is finished: the
// file holds what was written and the blocks for it, no more.
TEST_F(TextFileTest, RoomMadeAheadAndNotUsedGoesBack) {
  PutFile("LIST.TXT", "old\r\n");
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\list.txt"), 0);
  // Asks for 8 MiB for a text of 5 bytes, so room that was not given back would stand out in the
  // block count.
  TextReserve(gFile, 8 << 20);
  EXPECT_EQ(TextWriteLine(gFile, "new"), 0);
  EXPECT_EQ(TextFinish(gFile), 0);
  struct stat st;
  // Asked through the descriptor, because the finished file doesn't take its name until the close.
  ASSERT_EQ(fstat(gFile.fd, &st), 0);
  EXPECT_EQ(st.st_size, 5);
  // st_blocks counts units of 512 bytes. The bound is loose because file systems differ in how
  // much they allot to a tiny file.
  EXPECT_LE(st.st_blocks * 512, 64 * 1024) << "the reserved room stayed";
  EXPECT_EQ(TextClose(gFile), 0);
  EXPECT_EQ(FileBytes("LIST.TXT"), "new\r\n");
}

// The old file's space can be handed over: its name is gone, its bytes
// are still there to the descriptor, and the close leaves it alone.
TEST_F(TextFileTest, OldFileCanBeHandedOverAfterItsNameWent) {
  PutFile("LOGOFF.ASC", "old screen\r\n");
  ASSERT_EQ(TextCreateReplacing(gFile, "t:\\logoff.asc"), 0);
  EXPECT_EQ(TextWriteLine(gFile, "new screen"), 0);
  ASSERT_EQ(TextPutInPlace(gFile), 0);
  TextRemoveOldName(gFile);
  // Taken before the close, which would otherwise deal with the old file itself. From here the
  // descriptor belongs to the caller, who closes it below.
  int old = TextTakeOldFile(gFile);
  EXPECT_EQ(TextClose(gFile), 0);
  ASSERT_GE(old, 0) << "an exchange of files is needed to keep the old one";
  EXPECT_EQ(Entries(""), Lines{"LOGOFF.ASC"});
  EXPECT_EQ(FileBytes("LOGOFF.ASC"), "new screen\r\n");
  // Zeroed, so the 12 bytes read are followed by the null that the string comparison needs.
  char bytes[32] = {};
  EXPECT_EQ(pread(old, bytes, sizeof bytes, 0), 12);
  EXPECT_STREQ(bytes, "old screen\r\n");
  EXPECT_EQ(close(old), 0);
}

TEST_F(TextFileTest, DescriptorsAreCloseOnExec) {
  PutFile("A.TXT", "a\r\n");
  using Open = FileFailure (*)(TextFile&, std::string_view);
  const Open opens[] = {TextOpenRead, TextOpenAppend, TextCreate,
                        TextCreateReplacing};
  for (Open open : opens) {
    ASSERT_EQ(open(gFile, "t:\\a.txt"), 0);
    // With this flag, a program started by exec doesn't inherit the open file.
    EXPECT_EQ(fcntl(gFile.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    TextDiscard(gFile);
  }
}

}  // namespace

namespace {

// The target of the copies; a copy needs a second file open beside gFile.
TextFile gCopy;

// What copying `bytes` line by line gives: each line read, then written.
std::string LineByLine(const std::string& bytes) {
  std::string out;
  size_t i = 0;
  size_t end = bytes.find('\x1a');
  // A missing Ctrl-Z puts the end at the file's size; one that is present hides itself and what
  // follows.
  if (end == std::string::npos) end = bytes.size();
  while (i < end) {
    size_t cr = bytes.find('\r', i);
    // A CR beyond the end doesn't count: the last line runs to the end and still gets a CR LF.
    // From "ab\r\ncd" the result is "ab\r\ncd\r\n".
    if (cr == std::string::npos || cr >= end) cr = end;
    out += bytes.substr(i, std::min<size_t>(cr - i, 255)) + "\r\n";
    i = cr + 1;
    // One LF is taken along with the CR, and only before the end; a second LF starts the next
    // line.
    if (cr < end && i < end && bytes[i] == '\n') ++i;
  }
  return out;
}

class TextCopyTest : public FileFixture {};

TEST_F(TextCopyTest, CopyGivesWhatLineByLineGives) {
  // A fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  // The lengths 255 and 256 stand on either side of the cut, and pieces drawn one after another
  // join into longer lines.
  const std::string pieces[] = {"row", "\r\n", "\r", "\n", std::string(300, 'w'),
                                std::string(255, 'x'), std::string(256, 'y'), "\x1a"};
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    // Some files are larger than a buffer, so lines cross its edge.
    size_t target = round % 3 == 0 ? kTextBufferSize + 5000 : 2000;
    while (bytes.size() < target) {
      std::string piece = pieces[random() % std::size(pieces)];
      // Seven of eight drawn Ctrl-Zs are dropped; otherwise many files would end, for the reader,
      // after a few lines.
      if (piece == "\x1a" && random() % 8 != 0) continue;
      bytes += piece;
    }
    PutFile("list.txt", bytes);
    ASSERT_EQ(TextOpenRead(gFile, "t:\\list.txt"), 0);
    ASSERT_EQ(TextCreate(gCopy, "t:\\screen.txt"), 0);
    // Set to the opposite of what is expected, so the check below proves that the call wrote it.
    bool writeFailed = true;
    ASSERT_EQ(TextCopyLines(gFile, gCopy, writeFailed), 0);
    EXPECT_FALSE(writeFailed);
    EXPECT_EQ(TextClose(gFile), 0);
    EXPECT_EQ(TextClose(gCopy), 0);
    ASSERT_EQ(FileBytes("screen.txt"), LineByLine(bytes)) << "round " << round;
  }
}

// Where the reading stands after `lines` lines by the DOS rules.
size_t OffsetAfterLines(const std::string& bytes, int lines) {
  // find gives npos, the largest size_t, when there is no Ctrl-Z, so the minimum is then the
  // file's size.
  size_t end = std::min(bytes.find('\x1a'), bytes.size());
  size_t i = 0;
  for (int n = 0; n < lines && i < end; ++n) {
    size_t cr = bytes.find('\r', i);
    if (cr == std::string::npos || cr >= end) {
      // The position stops on the Ctrl-Z, not after it. In "a\r\nb\x1a" one line leads to offset
      // 3, and two or more lead to 4, where the mark stands.
      i = end;
      break;
    }
    i = cr + 1;
    if (i < end && bytes[i] == '\n') ++i;
  }
  return i;
}

TextFile gTee;

// A tee begun after some lines gets every byte from there on as it
// stands: long lines whole, lone CRs, lines across the buffer's edge, and
// what stands from a Ctrl-Z on; the copy beside it is what it would be.
TEST_F(TextCopyTest, TeeGetsEveryByteFromWhereItBegan) {
  std::mt19937 random(11);
  const std::string pieces[] = {"row", "\r\n", "\r", "\n", std::string(300, 'w'),
                                std::string(256, 'y'), "\x1a"};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    // The larger files need the buffer filled more than once, so the tee has to carry on across
    // refills.
    size_t target = round % 2 == 0 ? 2 * kTextBufferSize + 7000 : 3000;
    while (bytes.size() < target) {
      std::string piece = pieces[random() % std::size(pieces)];
      if (piece == "\x1a" && random() % 8 != 0) continue;
      bytes += piece;
    }
    int skipped = static_cast<int>(random() % 4);
    PutFile("list.txt", bytes);
    ASSERT_EQ(TextOpenRead(gFile, "t:\\list.txt"), 0);
    ASSERT_EQ(TextCreate(gCopy, "t:\\screen.txt"), 0);
    ASSERT_EQ(TextCreate(gTee, "t:\\tee.txt"), 0);
    CountedString line;
    // Up to three lines are read first, so the tee can begin in the middle of a filled buffer.
    // Reading past the end also returns 0, so a file that ends early is no failure here.
    for (int n = 0; n < skipped; ++n) ASSERT_EQ(TextReadLine(gFile, line), 0);
    TextTeeFrom(gFile, gTee);
    bool writeFailed = true;
    ASSERT_EQ(TextCopyLines(gFile, gCopy, writeFailed), 0);
    // The copy stops at a Ctrl-Z, while the tee is to have the bytes from there on as well, so
    // this step follows it and comes before gFile is closed.
    ASSERT_EQ(TextTeeRest(gFile), 0);
    EXPECT_EQ(TextClose(gFile), 0);
    EXPECT_EQ(TextClose(gCopy), 0);
    EXPECT_EQ(TextClose(gTee), 0);
    size_t from = OffsetAfterLines(bytes, skipped);
    ASSERT_EQ(FileBytes("tee.txt"), bytes.substr(from)) << "round " << round;
    ASSERT_EQ(FileBytes("screen.txt"), LineByLine(bytes.substr(from))) << "round " << round;
  }
}

TEST_F(TextCopyTest, WriteErrorIsToldFromAReadError) {
  std::string rows;
  // 4000 rows of 80 bytes make 320000 bytes, meant to overfill the output buffer so that the error
  // comes during the copy and not at the close.
  for (int i = 0; i < 4000; ++i) rows += std::string(78, 'r') + "\r\n";
  PutFile("list.txt", rows);
  ASSERT_EQ(TextOpenRead(gFile, "t:\\list.txt"), 0);
  env_.Set("DIALROLL_DRIVE_F", "/dev");
  ASSERT_EQ(TextCreate(gCopy, "f:\\full"), 0);
  bool writeFailed = false;
  EXPECT_EQ(TextCopyLines(gFile, gCopy, writeFailed), 101);
  // The return value alone doesn't say which file failed; this flag puts the error on the output
  // side.
  EXPECT_TRUE(writeFailed);
  // Discarded because a close would report the same write error again.
  TextDiscard(gCopy);
  TextClose(gFile);
}

}  // namespace
