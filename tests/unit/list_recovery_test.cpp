// The journal of an append and what the next writer does with a record a
// killed door left: real lists on drive T:.
#include "adder/list_recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adder/list_journal.h"
#include "unit/file_fixture.h"

namespace {

// The old lists end in a line break, but the new rows below do not: Appended adds the CR LF
// itself.
const std::string kPlainOld = "| old plain |\r\n";
const std::string kAnsiOld = "\x1b[1m| old ansi |\r\n";
const std::string kPlainRow = "| new plain |";
const std::string kAnsiRow = "\x1b[1m| new ansi |";
const std::string kTail = "\x1a" "hidden behind an end mark";

// The record of a door that appends to lists holding `plain` and `ansi`,
// whose rows go at their ends or over a trailing Ctrl-Z tail.
JournalRecord RecordFor(const std::string& plain, const std::string& ansi) {
  // The kind keeps its default here; RewriteRecord is the one that sets it.
  JournalRecord r;
  const std::string* lists[2] = {&plain, &ansi};
  const std::string* rows[2] = {&kPlainRow, &kAnsiRow};
  for (int i = 0; i < 2; ++i) {
    ListAppend& a = r.lists[i];
    // With kPlainOld (15 bytes) and kTail (26 bytes) oldSize is 41, rowAt is 15 and tail holds the
    // 26 bytes from Ctrl-Z on. Without a mark rowAt equals oldSize, and substr at the very end
    // gives an empty tail.
    size_t mark = lists[i]->find('\x1a');
    a.oldSize = lists[i]->size();
    a.rowAt = mark == std::string::npos ? a.oldSize : mark;
    a.tail = lists[i]->substr(a.rowAt);
    a.row = *rows[i];
  }
  return r;
}

// A list after the append: the row over the tail (or at the end) and cut
// behind it; `cut` false leaves what of the tail reached past the row.
std::string Appended(const std::string& list, const std::string& row, bool cut = true) {
  // Without a mark find gives npos, and substr(0, npos) is the whole list.
  size_t mark = list.find('\x1a');
  std::string head = list.substr(0, mark);
  std::string line = row + "\r\n";
  std::string rest = mark == std::string::npos ? "" : list.substr(mark);
  // A tail no longer than the new line is fully overwritten, so there is nothing to cut. The plain
  // line has 15 bytes, so a 26-byte tail leaves its last 11 standing when cut is false.
  if (cut || rest.size() <= line.size()) return head + line;
  return head + line + rest.substr(line.size());
}

class ListRecoveryTest : public FileFixture {
 protected:
  // The plain list must exist before ListSharingOf is asked about it. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    FileFixture::SetUp();
    files_ = ListFilesIn(MakeCounted("T:\\"));
    PutFile("dlroll.!sc", "");
    ASSERT_EQ(ListSharingOf("T:\\dlroll.!sc", sharing_), 0);
  }
  // Mode 0600 matters: a record that others may read or write is refused, as a later test checks.
  void PutJournal(const std::string& bytes) { PutFile("dlroll.jnl", bytes, 0600); }
  // The return value is the error, 0 for none; what was done with the record comes back in `done`.
  int Recover(Recovery& done) { return RecoverLists(files_, sharing_, done); }

  ListFiles files_;
  ListSharing sharing_;
};

// One complete row in either list is enough to finish the append in both; with none complete, both
// go back to what the record found. Each round puts a record and two lists on disk and runs the
// recovery twice.
TEST_F(ListRecoveryTest, RecordLeftByAKillPutsBothListsInStep) {
  struct Case {
    const char* what;
    // These two only build the record and are never written to disk as such.
    std::string plainBefore, ansiBefore;  // as the record found them
    std::string plainNow, ansiNow;        // as the kill left them
    Recovery done;
    std::string plainAfter, ansiAfter;
  };
  // Sizes alone cannot settle the tailed cases: the whole row not yet cut behind (15 + 15 + 11)
  // and the partial row (15 + 5 + 21) both leave 41 bytes, the old size. Only the content tells
  // Finished from TakenBack.
  const std::string plainTailed = kPlainOld + kTail, ansiTailed = kAnsiOld + kTail;
  const std::string bothPlain = Appended(kPlainOld, kPlainRow);
  const std::string bothAnsi = Appended(kAnsiOld, kAnsiRow);
  const Case cases[] = {
      {"neither list has the row", kPlainOld, kAnsiOld, kPlainOld, kAnsiOld,
       Recovery::TakenBack, kPlainOld, kAnsiOld},
      {"only the plain list has it", kPlainOld, kAnsiOld, bothPlain, kAnsiOld,
       Recovery::Finished, bothPlain, bothAnsi},
      {"only the ANSI list has it", kPlainOld, kAnsiOld, kPlainOld, bothAnsi,
       Recovery::Finished, bothPlain, bothAnsi},
      {"both have it", kPlainOld, kAnsiOld, bothPlain, bothAnsi,
       Recovery::Finished, bothPlain, bothAnsi},
      {"the plain row over its Ctrl-Z tail, not yet cut behind it",
       plainTailed, ansiTailed, Appended(plainTailed, kPlainRow, false), ansiTailed,
       Recovery::Finished, Appended(plainTailed, kPlainRow),
       Appended(ansiTailed, kAnsiRow)},
      {"part of a row over the tail: the tail comes back", plainTailed, kAnsiOld,
       kPlainOld + kPlainRow.substr(0, 5) + kTail.substr(5), kAnsiOld,
       Recovery::TakenBack, plainTailed, kAnsiOld},
      {"part of a row at the end: cut off", kPlainOld, kAnsiOld, kPlainOld,
       kAnsiOld + kAnsiRow.substr(0, 7), Recovery::TakenBack, kPlainOld, kAnsiOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutJournal(EncodeJournal(RecordFor(c.plainBefore, c.ansiBefore)));
    PutFile("dlroll.!sc", c.plainNow);
    PutFile("dlroll.!ns", c.ansiNow);
    // Starting from None shows that the outcome was set by the call.
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(FileBytes("dlroll.!sc"), c.plainAfter);
    EXPECT_EQ(FileBytes("dlroll.!ns"), c.ansiAfter);
    // The record has to go once it is settled, or the next writer would act on it again.
    EXPECT_EQ(access(Host("dlroll.jnl").c_str(), F_OK), -1);
    // Once more: there is no record left, nothing changes.
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::None);
    EXPECT_EQ(FileBytes("dlroll.!sc"), c.plainAfter);
  }
}

// A torn record is no error: the call returns 0, reports Dropped and removes the file, so the next
// append is not held up.
TEST_F(ListRecoveryTest, TornRecordIsDroppedAndNoListChanges) {
  const std::string whole = EncodeJournal(RecordFor(kPlainOld, kAnsiOld));
  std::string flipped = whole;
  flipped[20] ^= 0x40;
  std::string otherKind = whole;
  // Byte 8 is the kind, right behind the eight characters "DLROLLJ1".
  otherKind[8] = 'Z';
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut short", whole.substr(0, whole.size() - 1)},
      {"half", whole.substr(0, whole.size() / 2)},
      {"a byte changed", flipped},
      {"a kind this door does not know", otherKind},
      {"too long", whole + std::string(kJournalMaxSize, 'x')},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    PutJournal(bytes);
    // The lists as a finished append would leave one of them: a torn
    // record must not finish anything.
    PutFile("dlroll.!sc", Appended(kPlainOld, kPlainRow));
    PutFile("dlroll.!ns", kAnsiOld);
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::Dropped);
    EXPECT_EQ(FileBytes("dlroll.!sc"), Appended(kPlainOld, kPlainRow));
    EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiOld);
    EXPECT_EQ(access(Host("dlroll.jnl").c_str(), F_OK), -1);
  }
}

// Unlike a torn record, this one is whole and would add the missing ANSI row if believed. The call
// must fail with 5 and leave that list as it was.
TEST_F(ListRecoveryTest, RecordOthersCouldHaveWrittenIsRefused) {
  const std::string record = EncodeJournal(RecordFor(kPlainOld, kAnsiOld));
  PutFile("dlroll.!sc", Appended(kPlainOld, kPlainRow));
  PutFile("dlroll.!ns", kAnsiOld);
  struct Case {
    const char* what;
    mode_t mode;
    bool link;
  } cases[] = {{"others may write it", 0666, false},
               {"others may read it", 0604, false},
               {"a symbolic link", 0600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // symlink fails when the name exists, so the record of the round before has to go first.
    unlink(Host("dlroll.jnl").c_str());
    if (c.link) {
      // The target has mode 0600 and a good record, so the link itself is the only ground for
      // refusal.
      PutFile("elsewhere", record, 0600);
      ASSERT_EQ(symlink(Host("elsewhere").c_str(), Host("dlroll.jnl").c_str()), 0);
    } else {
      PutJournal(record);
      // chmod sets the exact bits, whatever the umask is.
      chmod(Host("dlroll.jnl").c_str(), c.mode);
    }
    Recovery done = Recovery::None;
    EXPECT_EQ(Recover(done), 5);
    EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiOld);
  }
}

// One list has a tail and the other has none, so an empty field must survive the round trip too.
TEST_F(ListRecoveryTest, RecordSurvivesEncodingAndNothingElseDecodes) {
  JournalRecord r = RecordFor(kPlainOld + kTail, kAnsiOld);
  JournalRecord back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(r), back));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.lists[i].oldSize, r.lists[i].oldSize);
    EXPECT_EQ(back.lists[i].rowAt, r.lists[i].rowAt);
    EXPECT_EQ(back.lists[i].tail, r.lists[i].tail);
    EXPECT_EQ(back.lists[i].row, r.lists[i].row);
  }
  // Mark and kind with nothing behind them are no record.
  EXPECT_FALSE(DecodeJournal("DLROLLJ1A", back));
}

}  // namespace

namespace {

const std::string kPlainKept = "| kept plain |\r\n";
const std::string kAnsiKept = "\x1b[1m| kept ansi |\r\n";

// The record of a removal that writes both lists anew in `dir` (ending
// with a slash): the new lists under the hidden names ".dlroll.!sc.99.0"
// and ".dlroll.!ns.99.0".
JournalRecord RewriteRecord(const std::string& dir) {
  JournalRecord r;
  r.kind = JournalKind::Rewrite;
  const char* names[2] = {"dlroll.!sc", "dlroll.!ns"};
  const std::string* olds[2] = {&kPlainOld, &kAnsiOld};
  const std::string* news[2] = {&kPlainKept, &kAnsiKept};
  for (int i = 0; i < 2; ++i) {
    ListRewrite& w = r.rewrites[i];
    w.finalPath = dir + names[i];
    w.newPath = dir + "." + names[i] + ".99.0";
    // Both old lists start with the plain line, which gives 15 + 15 = 30 and 15 + 18 = 33 bytes.
    // The new ones have 16 and 19, so a size tells old from new in either list.
    w.oldSize = (kPlainOld + *olds[i]).size();
    w.newSize = news[i]->size();
  }
  return r;
}

// A removal is only ever finished, never taken back, since the new lists already stand complete
// under one name or the other. Once a list has taken its place, the hidden name holds the old one,
// which must be deleted and not moved in again.
TEST_F(ListRecoveryTest, RemovalLeftByAKillEndsWithBothListsWrittenAnew) {
  const std::string plainOld = kPlainOld + kPlainOld, ansiOld = kPlainOld + kAnsiOld;
  struct Case {
    const char* what;
    // The lists, and what stands under their hidden names ("": nothing).
    std::string plain, hiddenPlain, ansi, hiddenAnsi;
  } cases[] = {
      {"killed before either list took its place", plainOld, kPlainKept, ansiOld, kAnsiKept},
      {"between the two renames", kPlainKept, plainOld, ansiOld, kAnsiKept},
      {"after both, before the old lists went", kPlainKept, plainOld, kAnsiKept, ansiOld},
      {"after the old plain list went", kPlainKept, "", kAnsiKept, ansiOld},
      {"after both old lists went", kPlainKept, "", kAnsiKept, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutJournal(EncodeJournal(RewriteRecord(Host(""))));
    PutFile("dlroll.!sc", c.plain);
    PutFile("dlroll.!ns", c.ansi);
    // A row with "" needs the hidden name to be truly absent, even if an earlier round failed and
    // left a file there.
    unlink(Host(".dlroll.!sc.99.0").c_str());
    unlink(Host(".dlroll.!ns.99.0").c_str());
    if (!c.hiddenPlain.empty()) PutFile(".dlroll.!sc.99.0", c.hiddenPlain);
    if (!c.hiddenAnsi.empty()) PutFile(".dlroll.!ns.99.0", c.hiddenAnsi);
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    // Even when no list work is left, as in the last row, the record still counts as Finished.
    EXPECT_EQ(done, Recovery::Finished);
    EXPECT_EQ(FileBytes("dlroll.!sc"), kPlainKept);
    EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiKept);
    for (const char* hidden : {".dlroll.!sc.99.0", ".dlroll.!ns.99.0", "dlroll.jnl"})
      EXPECT_EQ(access(Host(hidden).c_str(), F_OK), -1) << hidden;
  }
}

// Each entry has one flaw. "elsewhere" has the recorded 16 bytes, so only its name speaks against
// it; the hidden ANSI list has the right name but 19 bytes instead of 3. Neither may be moved or
// deleted, so all four files are compared.
TEST_F(ListRecoveryTest, RemovalRecordNamingOtherFilesChangesNothing) {
  JournalRecord r = RewriteRecord(Host(""));
  r.rewrites[0].newPath = Host("elsewhere");  // no hidden name of the list's
  r.rewrites[1].newSize = 3;                  // not what stands there
  PutJournal(EncodeJournal(r));
  PutFile("dlroll.!sc", kPlainOld + kPlainOld);
  PutFile("elsewhere", kPlainKept);
  PutFile("dlroll.!ns", kPlainOld + kAnsiOld);
  PutFile(".dlroll.!ns.99.0", kAnsiKept);
  Recovery done = Recovery::None;
  ASSERT_EQ(Recover(done), 0);
  EXPECT_EQ(FileBytes("dlroll.!sc"), kPlainOld + kPlainOld);
  EXPECT_EQ(FileBytes("elsewhere"), kPlainKept);
  EXPECT_EQ(FileBytes("dlroll.!ns"), kPlainOld + kAnsiOld);
  EXPECT_EQ(FileBytes(".dlroll.!ns.99.0"), kAnsiKept);
}

}  // namespace
