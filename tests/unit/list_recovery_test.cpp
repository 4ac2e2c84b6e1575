// The journal of an append and what the next writer does with a record a
// killed door left: real lists on drive T:.
#include "adder/list_recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "adder/list_journal.h"
#include "adder/list_lock.h"
#include "fake/fake_platform.h"
#include "platform/files/dos_files.h"
#include "platform/files/hidden_names.h"
#include "unit/file_fixture.h"

namespace {

const std::string kPlainOld = "| old plain |\r\n";
const std::string kAnsiOld = "\x1b[1m| old ansi |\r\n";
const std::string kPlainRow = "| new plain |";
const std::string kAnsiRow = "\x1b[1m| new ansi |";
const std::string kTail = "\x1a" "hidden behind an end mark";
const std::string kSysopPlain = "| the sysop's own |\r\n";
const std::string kSysopAnsi = "\x1b[1m| the sysop's own |\r\n";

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
  void SetUp() override {
    FileFixture::SetUp();
    files_ = ListFilesIn(MakeCounted("T:\\"));
    PutFile("dlroll.!sc", "");
    ASSERT_EQ(ListSharingOf("T:\\dlroll.!sc", sharing_), 0);
  }
  void PutJournal(const std::string& bytes) { PutFile("dlroll.jnl", bytes, 0600); }
  // What a removal that writes both lists anew left: its journal `record`,
  // the lists, and the new ones under their hidden names ("": none there).
  void PutRewriteLeft(const std::string& record, const std::string& plain,
                      const std::string& hiddenPlain, const std::string& ansi,
                      const std::string& hiddenAnsi) {
    PutJournal(record);
    PutFile("dlroll.!sc", plain);
    PutFile("dlroll.!ns", ansi);
    unlink(Host(".dlroll.!sc.node2.99.0").c_str());
    unlink(Host(".dlroll.!ns.node2.99.0").c_str());
    if (!hiddenPlain.empty()) PutFile(".dlroll.!sc.node2.99.0", hiddenPlain);
    if (!hiddenAnsi.empty()) PutFile(".dlroll.!ns.node2.99.0", hiddenAnsi);
  }
  int Recover(Recovery& done) { return RecoverLists(files_, sharing_, done); }
  // The names of the records set aside ("dlroll.jnl.YYYYMMDD-hhmmss..."),
  // removed after they are counted.
  std::vector<std::string> TakeSetAside() {
    std::vector<std::string> names;
    DIR* d = opendir(Host("").c_str());
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.starts_with("dlroll.jnl.")) names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names) unlink(Host(name).c_str());
    return names;
  }

  ListFiles files_;
  ListSharing sharing_;
};

TEST_F(ListRecoveryTest, RecordLeftByAKillPutsBothListsInStep) {
  struct Case {
    const char* what;
    std::string plainBefore, ansiBefore;  // as the record found them
    std::string plainNow, ansiNow;        // as the kill left them
    Recovery done;
    std::string plainAfter, ansiAfter;
  };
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
      // Lists edited since: left exactly as they stand, the record set aside.
      {"mended by hand and added to after a kill between the appends", kPlainOld,
       kAnsiOld, bothPlain + kSysopPlain, bothAnsi + kSysopAnsi, Recovery::SetAside,
       bothPlain + kSysopPlain, bothAnsi + kSysopAnsi},
      {"the plain list added to, the ANSI list as before", kPlainOld, kAnsiOld,
       kPlainOld + kSysopPlain, kAnsiOld, Recovery::SetAside, kPlainOld + kSysopPlain,
       kAnsiOld},
      {"one list has the row, the other was edited", kPlainOld, kAnsiOld, bothPlain,
       kAnsiOld + kSysopAnsi, Recovery::SetAside, bothPlain, kAnsiOld + kSysopAnsi},
      {"a list cut shorter than the row's place", kPlainOld, kAnsiOld, bothPlain, "",
       Recovery::SetAside, bothPlain, ""},
      {"another row where the record's goes", kPlainOld, kAnsiOld, kPlainOld + kSysopPlain,
       bothAnsi, Recovery::SetAside, kPlainOld + kSysopPlain, bothAnsi},
      {"the tail changed behind the place", plainTailed, ansiTailed,
       kPlainOld + "\x1a" "changed", ansiTailed, Recovery::SetAside,
       kPlainOld + "\x1a" "changed", ansiTailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutJournal(EncodeJournal(RecordFor(c.plainBefore, c.ansiBefore)));
    PutFile("dlroll.!sc", c.plainNow);
    PutFile("dlroll.!ns", c.ansiNow);
    gFake.diagnostics.clear();
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(FileBytes("dlroll.!sc"), c.plainAfter);
    EXPECT_EQ(FileBytes("dlroll.!ns"), c.ansiAfter);
    EXPECT_EQ(access(Host("dlroll.jnl").c_str(), F_OK), -1);
    // A record set aside is kept under a dated name, and the sysop told
    // which list, in one line.
    EXPECT_EQ(TakeSetAside().size(), c.done == Recovery::SetAside ? 1u : 0u);
    if (c.done == Recovery::SetAside) {
      bool plainKnown = c.plainNow == c.plainBefore || c.plainNow == bothPlain ||
                        c.plainNow == Appended(c.plainBefore, kPlainRow);
      EXPECT_NE(gFake.diagnostics.find(plainKnown ? "the ANSI list" : "the plain list"),
                std::string::npos)
          << gFake.diagnostics;
      EXPECT_EQ(std::count(gFake.diagnostics.begin(), gFake.diagnostics.end(), '\n'), 1);
    }
    // Once more: there is no record left, nothing changes.
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::None);
    EXPECT_EQ(FileBytes("dlroll.!sc"), c.plainAfter);
  }
}

TEST_F(ListRecoveryTest, TornRecordIsDroppedAndNoListChanges) {
  const std::string whole = EncodeJournal(RecordFor(kPlainOld, kAnsiOld));
  std::string flipped = whole;
  flipped[20] ^= 0x40;
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"a piece of its magic", whole.substr(0, 5)},
      {"cut short", whole.substr(0, whole.size() - 1)},
      {"cut inside its length", whole.substr(0, 12)},
      {"half", whole.substr(0, whole.size() / 2)},
      {"a byte changed", flipped},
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

// A record whose checksum does not match is dropped even where its row
// stands in a list: a changed byte must not finish an append.
TEST_F(ListRecoveryTest, RecordWithAWrongChecksumFinishesNothing) {
  JournalRecord r = RecordFor(kPlainOld, kAnsiOld);
  std::string bytes = EncodeJournal(r);
  size_t rowAt = bytes.find(kPlainRow);
  ASSERT_NE(rowAt, std::string::npos);
  bytes[rowAt + 2] = 'X';  // "| Xew plain |": still a record of the right form
  std::string changedRow = kPlainRow;
  changedRow[2] = 'X';
  PutJournal(bytes);
  PutFile("dlroll.!sc", Appended(kPlainOld, changedRow));
  PutFile("dlroll.!ns", kAnsiOld);
  Recovery done = Recovery::None;
  ASSERT_EQ(Recover(done), 0);
  EXPECT_EQ(done, Recovery::Dropped);
  EXPECT_EQ(FileBytes("dlroll.!sc"), Appended(kPlainOld, changedRow));
  EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiOld);
}

// A record changed on purpose, its checksum (FNV-1a over all before it)
// made to match again, as a forger would.
std::string Resealed(std::string bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  for (int i = 0; i < 8; ++i)
    bytes[bytes.size() - 8 + i] = static_cast<char>((hash >> (8 * i)) & 0xff);
  return bytes;
}

// Whole records of no form this door knows (another kind, an older
// door's record with paths, a hidden name that is a path): nothing
// changes, the record is set aside.
TEST_F(ListRecoveryTest, RecordOfNoKnownFormIsSetAside) {
  std::string otherKind = EncodeJournal(RecordFor(kPlainOld, kAnsiOld));
  otherKind[16] = 'Z';
  otherKind = Resealed(otherKind);
  JournalRecord pathRecord;
  pathRecord.kind = JournalKind::Rewrite;
  for (ListRewrite& w : pathRecord.rewrites) {
    w.oldSize = 20;
    w.newSize = 10;
    w.hidden = "../../etc/.passwd.bak";
  }
  std::string older = "DLROLLJ1R";
  older += std::string(16, '\x10') + "\x0b" "/etc/passwd";
  const std::pair<const char*, std::string> cases[] = {
      {"a kind this door does not know", otherKind},
      {"a hidden name that is a path", EncodeJournal(pathRecord)},
      {"an older door's record with paths", older},
      {"bytes behind the record", EncodeJournal(RecordFor(kPlainOld, kAnsiOld)) + "x"},
      {"too long", EncodeJournal(RecordFor(kPlainOld, kAnsiOld)) +
                       std::string(kJournalMaxSize, 'x')},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    PutJournal(bytes);
    PutFile("dlroll.!sc", Appended(kPlainOld, kPlainRow));
    PutFile("dlroll.!ns", kAnsiOld);
    gFake.diagnostics.clear();
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::SetAside);
    EXPECT_EQ(FileBytes("dlroll.!sc"), Appended(kPlainOld, kPlainRow));
    EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiOld);
    EXPECT_NE(gFake.diagnostics.find("no form this door knows"), std::string::npos);
    std::vector<std::string> kept = TakeSetAside();
    ASSERT_EQ(kept.size(), 1u);
  }
}

// "dlroll.jnl.YYYYMMDD-hhmmss", with "-N" or not.
bool IsSetAsideName(const std::string& name) {
  const std::string form = "dlroll.jnl.99999999-999999";
  if (name.size() < form.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char want = i < form.size() ? form[i] : (i == form.size() ? '-' : '9');
    bool digit = name[i] >= '0' && name[i] <= '9';
    if (want == '9' ? !digit : name[i] != want) return false;
  }
  return name.size() != form.size() + 1;
}

// A record set aside takes the first dated name that is free.
TEST_F(ListRecoveryTest, RecordSetAsideNeverReplacesAnEarlierOne) {
  char stamp[32];
  time_t now = time(nullptr);
  std::vector<std::string> taken;
  for (time_t t = now; t <= now + 2; ++t) {
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(stamp, sizeof stamp, "dlroll.jnl.%Y%m%d-%H%M%S", &utc);
    taken.push_back(stamp);
    PutFile(stamp, "earlier", 0600);
  }
  PutJournal(EncodeJournal(RecordFor(kPlainOld, kAnsiOld)));
  PutFile("dlroll.!sc", kPlainOld + kSysopPlain);
  PutFile("dlroll.!ns", kAnsiOld);
  Recovery done = Recovery::None;
  ASSERT_EQ(Recover(done), 0);
  EXPECT_EQ(done, Recovery::SetAside);
  for (const std::string& name : taken) EXPECT_EQ(FileBytes(name), "earlier");
  std::vector<std::string> names = TakeSetAside();
  ASSERT_EQ(names.size(), taken.size() + 1);
  for (const std::string& name : names) {
    EXPECT_TRUE(IsSetAsideName(name)) << name;
    if (std::find(taken.begin(), taken.end(), name) == taken.end()) {
      EXPECT_TRUE(name.ends_with("-2")) << name;
    }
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

TEST_F(ListRecoveryTest, RecordSurvivesEncodingAndNothingElseDecodes) {
  JournalRecord r = RecordFor(kPlainOld + kTail, kAnsiOld);
  JournalRecord back;
  ASSERT_EQ(DecodeJournal(EncodeJournal(r), back), JournalRead::Whole);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.lists[i].oldSize, r.lists[i].oldSize);
    EXPECT_EQ(back.lists[i].rowAt, r.lists[i].rowAt);
    EXPECT_EQ(back.lists[i].tail, r.lists[i].tail);
    EXPECT_EQ(back.lists[i].row, r.lists[i].row);
  }
  EXPECT_EQ(DecodeJournal("DLROLLJ1A", back), JournalRead::Foreign);
  EXPECT_EQ(DecodeJournal("DLROLLJ2A", back), JournalRead::Torn);
}

}  // namespace

namespace {

const std::string kPlainKept = "| kept plain |\r\n";
const std::string kAnsiKept = "\x1b[1m| kept ansi |\r\n";

// The record of a removal that writes both lists anew: the new lists
// under the hidden names ".dlroll.!sc.node2.99.0" and
// ".dlroll.!ns.node2.99.0".
JournalRecord RewriteRecord() {
  JournalRecord r;
  r.kind = JournalKind::Rewrite;
  const std::string* olds[2] = {&kPlainOld, &kAnsiOld};
  const std::string* news[2] = {&kPlainKept, &kAnsiKept};
  for (int i = 0; i < 2; ++i) {
    ListRewrite& w = r.rewrites[i];
    w.hidden = "node2.99.0";
    w.oldSize = (kPlainOld + *olds[i]).size();
    w.newSize = news[i]->size();
  }
  return r;
}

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
    PutRewriteLeft(EncodeJournal(RewriteRecord()), c.plain, c.hiddenPlain, c.ansi, c.hiddenAnsi);
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::Finished);
    EXPECT_EQ(FileBytes("dlroll.!sc"), kPlainKept);
    EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiKept);
    for (const char* hidden : {".dlroll.!sc.node2.99.0", ".dlroll.!ns.node2.99.0", "dlroll.jnl"})
      EXPECT_EQ(access(Host(hidden).c_str(), F_OK), -1) << hidden;
  }
}

// A list of neither the old size nor the new one, or a hidden file that is
// not the record's: nothing is renamed or removed, the record goes aside.
TEST_F(ListRecoveryTest, RemovalFromListsInNoKnownStateChangesNothing) {
  const std::string plainOld = kPlainOld + kPlainOld, ansiOld = kPlainOld + kAnsiOld;
  const std::string grown = plainOld + kSysopPlain;
  struct Case {
    const char* what;
    std::string plain, hiddenPlain, ansi, hiddenAnsi;
  } cases[] = {
      {"the plain list added to since", grown, kPlainKept, ansiOld, kAnsiKept},
      {"the plain list edited after it was written anew", kPlainKept + kSysopPlain,
       plainOld, kAnsiKept, ansiOld},
      {"the new ANSI list not whole", plainOld, kPlainKept, ansiOld, kAnsiKept.substr(3)},
      {"the new plain list gone", plainOld, "", ansiOld, kAnsiKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutRewriteLeft(EncodeJournal(RewriteRecord()), c.plain, c.hiddenPlain, c.ansi, c.hiddenAnsi);
    Recovery done = Recovery::None;
    ASSERT_EQ(Recover(done), 0);
    EXPECT_EQ(done, Recovery::SetAside);
    EXPECT_EQ(FileBytes("dlroll.!sc"), c.plain);
    EXPECT_EQ(FileBytes("dlroll.!ns"), c.ansi);
    if (!c.hiddenPlain.empty()) {
      EXPECT_EQ(FileBytes(".dlroll.!sc.node2.99.0"), c.hiddenPlain);
    }
    EXPECT_EQ(FileBytes(".dlroll.!ns.node2.99.0"), c.hiddenAnsi);
    EXPECT_EQ(TakeSetAside().size(), 1u);
  }
}

}  // namespace

namespace {

// The lock's generation: written once the lock is taken, and any change
// to it by another node seen before the next step.
TEST_F(ListRecoveryTest, LockLostToAnotherNodeIsSeenBeforeTheNextChange) {
  int fd = -1;
  ASSERT_EQ(TakeListLock(files_.lock, sharing_, [] { return true; }, fd), 0);
  std::string first = FileBytes("dlroll.lck");
  EXPECT_TRUE(first.starts_with("1 ")) << first;
  EXPECT_EQ(ListLockCheck(), 0);
  // Another node, given the lock by the file system, writes its own.
  std::string other = "2 othernode.77.0";
  other.resize(first.size(), ' ');
  PutFile("dlroll.lck", other, 0600);
  FileFailure lost = ListLockCheck();
  EXPECT_EQ(lost, 5);
  EXPECT_NE(FailureReason(lost).find("the nodes' lock was lost to another node"),
            std::string::npos);
  // Nothing more changes: a record left behind stays for the next holder.
  PutJournal(EncodeJournal(RecordFor(kPlainOld, kAnsiOld)));
  PutFile("dlroll.!sc", Appended(kPlainOld, kPlainRow));
  PutFile("dlroll.!ns", kAnsiOld);
  Recovery done = Recovery::None;
  EXPECT_EQ(Recover(done), 5);
  EXPECT_EQ(FileBytes("dlroll.!ns"), kAnsiOld);
  EXPECT_EQ(access(Host("dlroll.jnl").c_str(), F_OK), 0);
  ReleaseListLock(fd);
  // The next holder counts on from the number it finds.
  ASSERT_EQ(TakeListLock(files_.lock, sharing_, [] { return true; }, fd), 0);
  EXPECT_TRUE(FileBytes("dlroll.lck").starts_with("3 ")) << FileBytes("dlroll.lck");
  EXPECT_EQ(Recover(done), 0);
  EXPECT_EQ(done, Recovery::Finished);
  ReleaseListLock(fd);
}

// Who may own the lock file and the journal: the door's user, root or the
// plain list's owner; another user only through the lists' own group when
// that group may write them. Needs root to give files away.
TEST_F(ListRecoveryTest, LockAndJournalOfAnotherOwnerAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files other owners";
  const uid_t stranger = 54321;
  const gid_t listGroup = 54322, otherGroup = 54323;
  struct Case {
    const char* what;
    mode_t listMode;
    uid_t owner;
    gid_t group;
    bool trusted;
  } cases[] = {
      {"the list's owner's", 0644, 0, 0, true},
      {"another user's in the list's group, the list not group-writable", 0644, stranger,
       listGroup, false},
      {"another user's in the list's group, the list group-writable", 0664, stranger,
       listGroup, true},
      {"another user's in another group, the list group-writable", 0664, stranger,
       otherGroup, false},
  };
  const std::string record = EncodeJournal(RecordFor(kPlainOld, kAnsiOld));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile("dlroll.!sc", kPlainOld, c.listMode);
    ASSERT_EQ(chown(Host("dlroll.!sc").c_str(), 0, listGroup), 0);
    ASSERT_EQ(ListSharingOf("T:\\dlroll.!sc", sharing_), 0);
    PutFile("dlroll.!ns", kAnsiOld);
    PutJournal(record);
    chmod(Host("dlroll.jnl").c_str(), 0660);
    ASSERT_EQ(chown(Host("dlroll.jnl").c_str(), c.owner, c.group), 0);
    Recovery done = Recovery::None;
    EXPECT_EQ(Recover(done), c.trusted ? 0 : 5);
    unlink(Host("dlroll.jnl").c_str());
    PutFile("dlroll.lck", "", 0660);
    ASSERT_EQ(chown(Host("dlroll.lck").c_str(), c.owner, c.group), 0);
    int fd = -1;
    EXPECT_EQ(TakeListLock(files_.lock, sharing_, [] { return true; }, fd),
              c.trusted ? 0 : 5);
    ReleaseListLock(fd);
    unlink(Host("dlroll.lck").c_str());
  }
}

// Hidden names of ended writers go; another machine's are judged by their
// age alone, since its process ids mean nothing here.
TEST_F(ListRecoveryTest, LeftoverHiddenNamesGoOnlyOnceTheirMakersEnded) {
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string host = HiddenHostName();
  const std::string live = std::to_string(getppid());
  struct Case {
    std::string name;
    time_t age;
    bool stays;
  } cases[] = {
      {".dlroll.!sc." + host + "." + std::to_string(ended) + ".0", 0, false},
      {".dlroll.!sc." + host + "." + live + ".0", 0, true},
      {".dlroll.!sc." + host + "." + live + ".1", 11 * 60, false},
      // Another machine's: its process ids say nothing here, even one that
      // ended here or a live one.
      {".dlroll.!sc.othernode." + std::to_string(ended) + ".0", 0, true},
      {".dlroll.!sc.othernode." + live + ".0", 9 * 60, true},
      {".dlroll.!sc.othernode." + live + ".1", 11 * 60, false},
      // An older door's ".NAME.PID.N": by its age alone.
      {".dlroll.!sc." + std::to_string(ended) + ".0", 0, true},
      {".dlroll.!sc." + std::to_string(ended) + ".1", 11 * 60, false},
      // Not a hidden name of the list at all.
      {".dlroll.!scx." + host + "." + std::to_string(ended) + ".0", 11 * 60, true},
  };
  for (const Case& c : cases) {
    PutFile(c.name, "left over");
    struct timespec times[2] = {{time(nullptr) - c.age, 0}, {time(nullptr) - c.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(c.name).c_str(), times, 0), 0);
  }
  PutFile("dlroll.!sc", kPlainOld);
  Recovery done = Recovery::None;
  ASSERT_EQ(Recover(done), 0);
  for (const Case& c : cases)
    EXPECT_EQ(access(Host(c.name).c_str(), F_OK) == 0, c.stays) << c.name;
}

}  // namespace
