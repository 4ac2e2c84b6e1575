// dialroll-list on real homes: what show prints for rows of every kind,
// remove and rebuild against the screens the door itself built, check, the
// refusals that change nothing, the lock of the lists, a file size limit
// and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "e2e/home_snapshot.h"
#include "e2e/list_tool.h"
#include "e2e/sample_home.h"
#include "e2e/small_disk.h"

namespace {

// The order matters: an entry's place here, counted from 1, is the number the tests pass to
// remove. The fourth entry fills its fields to the last column (27, 22 and 23 characters), and the
// third leaves its group empty, so both ends of the padding are covered. Night Owl and Last Board
// are also looked up by their exact text in the rebuild test.
const char* kEntries[][3] = {
    {"Night Owl", "555-0100", "Hamburg"},
    {"The Dungeon", "+49 40 1234", "Z\xc3\xbcrich"},  // typed in UTF-8: CP437 81h stored
    {"Test board, ignore", "1", ""},
    {"Abcdefghijklmnopqrstuvwxyz1", "1234567890123456789012", "12345678901234567890123"},
    {"Last Board", "555-0199", "Kiel"},
};
// Must equal the number of rows in kEntries: the remove test works out from it which row a newly
// added entry gets.
constexpr int kEntryCount = 5;

// A home whose lists and screens the door built, one entry per caller.
struct DoorBuiltHome {
  SampleHome s{0};
  // What the door wrote, read once at construction. Tests cut rows out of these copies to get the
  // bytes they expect, so they must stay as they were when the tool changes the files.
  std::string plainList, ansiList, plainScreen, ansiScreen;

  DoorBuiltHome() {
    // Each call waits for its door to end before the next one starts, so the rows go in in the
    // order of kEntries. A door that fails only prints a line on standard error; the test goes on
    // and shows it later as a mismatch.
    for (const auto& e : kEntries) AddEntryByDoor(s, e[0], e[1], e[2]);
    plainList = s.File("dlroll.!sc");
    ansiList = s.File("dlroll.!ns");
    plainScreen = ReadFile(s.home.textDir + "/logoff.asc");
    ansiScreen = ReadFile(s.home.textDir + "/logoff.ans");
  }
  // Reads the file anew at each call, unlike plainScreen, which keeps the state before the tool
  // ran.
  std::string PlainScreen() const { return ReadFile(s.home.textDir + "/logoff.asc"); }
  std::string AnsiScreen() const { return ReadFile(s.home.textDir + "/logoff.ans"); }
};

// --- show --------------------------------------------------------------

TEST(ListTool, ShowPrintsEveryKindOfRow) {
  // Fields are cut by column and not at the bars, so "A|B" stays one name and the leading spaces
  // of "  lead" are kept. A line that does not have the door's columns is shown whole, and an
  // empty line still takes a number.
  SampleHome s(0);
  const std::string longLine(300, 'L');
  // A CR alone ends a row, an LF alone does not: "lone CR\rLF inside\nline" gives rows 9 and 10,
  // the LF shown as the CP437 sign for 0Ah. Escape and bell are shown as signs too, so they never
  // reach the terminal as controls. Ctrl-Z ends the list, and the text before it counts as row 12
  // although it has no line end.
  std::string plain = PlainRowOf("Night Owl", "555-0100", "Hamburg") + "\r\n" +
                      PlainRowOf("The Dungeon", "+49", "Z\x81rich \xcd\xb3") + "\r\n" +
                      PlainRowOf("No Group", "1", "") + "\r\n" +
                      PlainRowOf("Abcdefghijklmnopqrstuvwxyz1", "1234567890123456789012",
                                 "12345678901234567890123") + "\r\n" +
                      PlainRowOf("A|B", "  lead", "x") + "\r\n" +
                      "| hand edited | row |\r\n" +
                      "\r\n" +
                      longLine + "\r\n" +
                      "lone CR\rLF inside\nline\r\n" +
                      "\x1b[31mescape\x07 bell\r\n" +
                      "no line end\x1a" + "hidden\r\n";
  WriteFile(s.home.dir + "/dlroll.!sc", plain);
  // Without a command the tool shows the list.
  Ran r = RunList(s, {});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "1: Night Owl | 555-0100 | Hamburg\n"
            "2: The Dungeon | +49 | Zürich ═│\n"
            "3: No Group | 1 | \n"
            "4: Abcdefghijklmnopqrstuvwxyz1 | 1234567890123456789012 | 12345678901234567890123\n"
            "5: A|B |   lead | x\n"
            "6: | hand edited | row |\n"
            "7: \n"
            "8: " + longLine + "\n"
            "9: lone CR\n"
            "10: LF inside◙line\n"
            "11: ←[31mescape• bell\n"
            "12: no line end\n");

  Ran raw = RunList(s, {"--raw"});
  EXPECT_EQ(raw.code, 0) << raw.err;
  // Raw output gives the stored bytes up to the Ctrl-Z, with no numbers and no change of character
  // set.
  std::string stored = plain.substr(0, plain.find('\x1a'));
  // The one change inside the bytes: a row ended by a CR alone is printed with CR LF. The eight
  // characters replaced are "lone CR" and its CR; the LF inside the next row stays as it is.
  stored.replace(stored.find("lone CR\r"), 8, "lone CR\r\n");
  // The last row had no line end in the file and gets one here.
  EXPECT_EQ(raw.out, stored + "\r\n");
  EXPECT_EQ(RunList(s, {"--raw", "show"}).out, raw.out);
}

TEST(ListTool, HomeFromTheCommandLineOrTheEnvironment) {
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc", PlainRowOf("Night Owl", "1", "2") + "\r\n");
  Ran given = RunList(s, {"--home", s.home.dir, "show"}, {.withPcexpress = false});
  EXPECT_EQ(given.code, 0) << given.err;
  EXPECT_EQ(given.out, "1: Night Owl | 1 | 2\n");
  // The tool is started with the home as its working directory and a list lying in it, so this
  // also shows that it does not fall back to the current directory. A missing home ends with 1,
  // not with the 2 of a wrong command line.
  Ran none = RunList(s, {"show"}, {.withPcexpress = false});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("PCEXPRESS"), std::string::npos) << none.err;
}

// --- remove and rebuild: the door's own screens --------------------------

struct RemoveCase {
  const char* what;
  std::vector<std::string> args;
  // Also without repeats: the expected output is built from it line by line, and the tool reports
  // each entry once, in rising order, whatever the order of the arguments.
  std::vector<int> removed;  // ascending
};

TEST(ListTool, RemoveTakesEntriesOutOfBothListsAndScreens) {
  const RemoveCase cases[] = {
      {"one entry", {"remove", "2"}, {2}},
      {"several, in any order, one twice", {"remove", "5", "1", "3", "1"}, {1, 3, 5}},
      {"the last entry", {"remove", "5"}, {5}},
      {"every entry", {"remove", "1", "2", "3", "4", "5"}, {1, 2, 3, 4, 5}},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new home for each case, as the removal changes both lists and both screens.
    DoorBuiltHome h;
    Ran r = RunList(h.s, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string printed;
    // Taken from the list before the removal, because all numbers on one command line mean the
    // rows as they stood then. With 5 1 3 1 the tool takes out the old rows 1, 3 and 5; the
    // numbers do not shift in between.
    std::vector<std::string> shown = ShownEntries(h.plainList);
    for (int n : c.removed) printed += "removed " + std::to_string(n) + ": " + shown[n - 1] + "\n";
    EXPECT_EQ(r.out, printed);
    EXPECT_EQ(h.s.File("dlroll.!sc"), LinesWithout(h.plainList, c.removed));
    // The same numbers fit the ANSI list, since row n of one list is row n of the other.
    EXPECT_EQ(h.s.File("dlroll.!ns"), LinesWithout(h.ansiList, c.removed));
    EXPECT_EQ(h.PlainScreen(), ScreenWithout(h.plainScreen, c.removed));
    EXPECT_EQ(h.AnsiScreen(), ScreenWithout(h.ansiScreen, c.removed));
    EXPECT_EQ(RunList(h.s, {"check"}).code, 0);
    // The door adds behind what remains, on the same screens.
    AddEntryByDoor(h.s, "After", "2", "3");
    EXPECT_TRUE(h.s.File("dlroll.!sc").ends_with(PlainRowOf("After", "2", "3") + "\r\n"));
    // The new entry stands right behind the remaining ones. After rows 1, 3 and 5 are gone it is
    // row 5 - 3 + 1 = 3, and after all five are gone it is row 1. Without it the screen must be
    // the one the removal left.
    EXPECT_EQ(ScreenWithout(h.PlainScreen(), {kEntryCount - int(c.removed.size()) + 1}),
              ScreenWithout(h.plainScreen, c.removed));
  }
}

TEST(ListTool, RemoveKeepsEveryOtherLineByteForByte) {
  SampleHome s(0);
  // Lines the door never writes: a long one, a lone CR, no CR LF at the
  // end, then an end-of-file mark and what stands behind it.
  std::string plain = "first\r\n" + std::string(300, 'L') + "\r\nlone\rgone\r\nlast" +
                      "\x1a tail\r\n";
  // Same rows as the plain list, but with a colour code in row 4 and no Ctrl-Z. What stands behind
  // the plain list's Ctrl-Z does not count as rows, so the two lists are in step with five each.
  std::string ansi = "first\r\n" + std::string(300, 'L') + "\r\nlone\r\x1b[1mgone\r\nlast";
  WriteFile(s.home.dir + "/dlroll.!sc", plain);
  WriteFile(s.home.dir + "/dlroll.!ns", ansi);
  // Row 4 is "gone", because the CR after "lone" already ended row 3.
  Ran r = RunList(s, {"remove", "4"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "removed 4: gone\n");
  // The CR after "lone" stays alone, as "last" does not begin with an LF, and the last row is not
  // given a line end. The Ctrl-Z and the bytes behind it are kept.
  EXPECT_EQ(s.File("dlroll.!sc"), "first\r\n" + std::string(300, 'L') + "\r\nlone\rlast" +
                                      "\x1a tail\r\n");
  EXPECT_EQ(s.File("dlroll.!ns"), "first\r\n" + std::string(300, 'L') + "\r\nlone\rlast");
}

// A line ending in a CR alone, once the rows after it are gone, may come
// to stand before a line that starts with an LF: that LF would join the
// CR as one line end and a row would vanish. Its end becomes CR LF, so
// that the rows read are those before, but the ones taken out.
TEST(ListTool, RemoveKeepsALoneCrLineApartFromAnLfLine) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> args;
    std::vector<int> removed;
    // The bytes expected in both lists. The case's one text serves as plain and as ANSI list,
    // which is in step because it holds no colour codes.
    std::string left;
  };
  // In the third case the rows are "a", "x", "y" and a last one that is a single LF. Taking out 2
  // and 3 would leave "a", CR, LF, which reads as one row; with the end of "a" written as CR LF
  // the file is "a", CR, LF, LF and still has two. The fourth case shows that the CR is left alone
  // where no LF follows, the fifth that a list may begin with an LF.
  const Case cases[] = {
      {"the last row taken out", "a\rb\r\n\nc\r\n", {"remove", "2"}, {2}, "a\r\n\nc\r\n"},
      {"between rows taken out", "a\rx\r\n\nc\ry\r\n\nd\r\n", {"remove", "2", "4"}, {2, 4},
       "a\r\n\nc\r\n\nd\r\n"},
      {"two rows together, a last line of one LF", "a\rx\r\ny\r\n\n", {"remove", "2", "3"},
       {2, 3}, "a\r\n\n"},
      {"no LF follows: the CR stays alone", "a\rx\r\nc\r\n", {"remove", "2"}, {2}, "a\rc\r\n"},
      {"nothing kept before", "x\r\n\nc\r\n", {"remove", "1"}, {1}, "\nc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    WriteFile(s.home.dir + "/dlroll.!sc", c.list);
    WriteFile(s.home.dir + "/dlroll.!ns", c.list);
    // The lists are written by hand here, so the screens have to be built from them before there
    // is one to compare with.
    ASSERT_EQ(RunList(s, {"rebuild"}).code, 0);
    std::string screen = ReadFile(s.home.textDir + "/logoff.asc");
    // LinesWithout splits at CR LF only and would take "a\rb" for one line. The raw output ends
    // each row with CR LF, so its lines have the same numbers as the tool's rows.
    std::string rows = RunList(s, {"--raw"}).out;
    Ran r = RunList(s, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.File("dlroll.!sc"), c.left);
    EXPECT_EQ(s.File("dlroll.!ns"), c.left);
    EXPECT_EQ(RunList(s, {"--raw"}).out, LinesWithout(rows, c.removed));
    EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.asc"), ScreenWithout(screen, c.removed));
    EXPECT_EQ(RunList(s, {"check"}).code, 0);
  }
}

TEST(ListTool, RebuildAfterAHandEditShowsTheEditedRows) {
  DoorBuiltHome h;
  std::string edited = PlainRowOf("Edited By Hand", "555", "Here");
  std::string plain = h.plainList;
  // Both rows are padded to the same 79 characters, so the length of the new one covers exactly
  // the old one.
  plain.replace(plain.find(PlainRowOf("Night Owl", "555-0100", "Hamburg")), edited.size(),
                edited);
  // The plain list now has six rows and the ANSI list five. Unlike remove, rebuild does not refuse
  // lists that are out of step.
  WriteFile(h.s.home.dir + "/dlroll.!sc", plain + "| sysop's own line |\r\n");
  Ran r = RunList(h.s, {"rebuild"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::string expected = h.plainScreen;
  expected.replace(expected.find(PlainRowOf("Night Owl", "555-0100", "Hamburg")),
                   edited.size(), edited);
  std::string lastRow = PlainRowOf("Last Board", "555-0199", "Kiel") + "\r\n";
  // Goes in right after the last entry and before the lines that close the screen.
  expected.insert(expected.find(lastRow) + lastRow.size(), "| sysop's own line |\r\n");
  EXPECT_EQ(h.PlainScreen(), expected);
  // The edit touched the plain list alone, so rebuilding the ANSI screen must give the door's own
  // bytes again.
  EXPECT_EQ(h.AnsiScreen(), h.ansiScreen);
  EXPECT_EQ(h.s.File("dlroll.!ns"), h.ansiList);
}

// --- check ---------------------------------------------------------------

TEST(ListTool, CheckTellsWhereTheListsAreOutOfStep) {
  struct Case {
    const char* what;
    // Works on copies of the two lists, which are written back afterwards. "Noon " has a trailing
    // space to be as long as "Night", so the columns of the changed row stay in place. Where the
    // row counts differ, the counts are all that check prints.
    std::function<void(std::string& plain, std::string& ansi)> edit;
    int code;
    std::string out;
  } cases[] = {
      {"in step", [](std::string&, std::string&) {}, 0, "in step: 5 rows in each list\n"},
      {"an ANSI row changed",
       [](std::string&, std::string& ansi) { ansi.replace(ansi.find("Night"), 5, "Noon "); }, 1,
       "row 1: dlroll.!ns shows \"| Noon  Owl                  | 555-0100              | "
       "Hamburg                |\", dlroll.!sc has \"| Night Owl                  | "
       "555-0100              | Hamburg                |\"\n"},
      {"a row only in the plain list",
       [](std::string& plain, std::string&) { plain += PlainRowOf("Split", "1", "2") + "\r\n"; },
       1, "row counts differ: dlroll.!sc has 6 rows, dlroll.!ns has 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorBuiltHome h;
    std::string plain = h.plainList, ansi = h.ansiList;
    c.edit(plain, ansi);
    WriteFile(h.s.home.dir + "/dlroll.!sc", plain);
    WriteFile(h.s.home.dir + "/dlroll.!ns", ansi);
    // Taken after the edited lists are written: check may report the difference but must not mend
    // it.
    HomeSnapshot before = SnapshotOf(h.s.home);
    Ran r = RunList(h.s, {"check"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(SnapshotOf(h.s.home) == before);
  }
}

// --- Refusals change nothing -----------------------------------------------

struct RefusalCase {
  const char* what;
  std::vector<std::string> args;
  // Runs on the finished home before the snapshot is taken, so the damage it does is part of the
  // state that must be kept.
  std::function<void(DoorBuiltHome&)> prepare;
  // 1 when the home or the entry numbers do not allow the work, 2 when the command line itself is
  // wrong.
  int code;
  const char* named;  // what the line on standard error names
};

TEST(ListTool, RefusalsLeaveTheWholeHomeAsItWas) {
  auto none = [](DoorBuiltHome&) {};
  // One number that is not there refuses the whole command: with 2 and 6, entry 2 stays too. A
  // number of thirty digits does not overflow into a valid one but is held at 1000000000000000000,
  // which is the number the message names.
  const RefusalCase cases[] = {
      {"entry 0", {"remove", "0"}, none, 1, "dlroll.!sc: there is no entry 0"},
      {"past the end", {"remove", "2", "6"}, none, 1, "dlroll.!sc: there is no entry 6"},
      {"past any end", {"remove", "123456789012345678901234567890"}, none, 1,
       "dlroll.!sc: there is no entry 1000000000000000000"},
      {"0 written long", {"remove", "000"}, none, 1, "dlroll.!sc: there is no entry 0"},
      {"entry 0 beside one that is there", {"remove", "0", "3"}, none, 1,
       "dlroll.!sc: there is no entry 0"},
      {"entry 0 beside the last", {"remove", "5", "0"}, none, 1,
       "dlroll.!sc: there is no entry 0"},
      {"lists out of step", {"remove", "1"},
       [](DoorBuiltHome& h) {
         // Drops the last ANSI row, so rows 1 to 4 still match; remove refuses even though the row
         // asked for is the same in both lists.
         WriteFile(h.s.home.dir + "/dlroll.!ns", LinesWithout(h.ansiList, {5}));
       },
       1, "dlroll.!ns: has 4 rows and dlroll.!sc has 5"},
      {"read-only ANSI screen", {"remove", "1"},
       [](DoorBuiltHome& h) { chmod((h.s.home.textDir + "/logoff.ans").c_str(), 0444); }, 1,
       "logoff.ans: "},
      {"read-only ANSI list", {"remove", "1"},
       [](DoorBuiltHome& h) { chmod((h.s.home.dir + "/dlroll.!ns").c_str(), 0444); }, 1,
       "dlroll.!ns: "},
      {"no express.cf0", {"rebuild"},
       [](DoorBuiltHome& h) { unlink((h.s.home.dir + "/express.cf0").c_str()); }, 1,
       "express.cf0: "},
      {"no text directory", {"remove", "3"},
       [](DoorBuiltHome& h) {
         // The lists are still whole in this case, and they must stay so when the screens have
         // nowhere to go.
         std::system(("rm -rf '" + h.s.home.textDir + "'").c_str());
       },
       1, "logoff.asc: "},
      {"no plain list", {"remove", "1"},
       [](DoorBuiltHome& h) { unlink((h.s.home.dir + "/dlroll.!sc").c_str()); }, 1,
       "dlroll.!sc: "},
      {"show without the plain list", {"show"},
       [](DoorBuiltHome& h) { unlink((h.s.home.dir + "/dlroll.!sc").c_str()); }, 1,
       "dlroll.!sc: No such file or directory"},
      {"check without the ANSI list", {"check"},
       [](DoorBuiltHome& h) { unlink((h.s.home.dir + "/dlroll.!ns").c_str()); }, 1,
       "dlroll.!ns: No such file"},
      {"not a number", {"remove", "1x"}, none, 2, "remove takes entry numbers"},
      {"no number", {"remove"}, none, 2, "remove needs a number"},
      {"unknown command", {"purge"}, none, 2, "unknown command purge"},
      {"--raw with remove", {"--raw", "remove", "1"}, none, 2, "--raw goes with show only"},
      {"arguments to check", {"check", "1"}, none, 2, "check takes no arguments"},
      {"--home without a directory", {"--home"}, none, 2, "--home needs a directory"},
      {"an unknown option", {"--force", "remove", "1"}, none, 2, "unknown option --force"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorBuiltHome h;
    c.prepare(h);
    HomeSnapshot before = SnapshotOf(h.s.home);
    Ran r = RunList(h.s, c.args);
    EXPECT_EQ(r.code, c.code);
    // No "removed" line may appear for a removal that did not happen.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.starts_with("dialroll-list: ")) << r.err;
    // Trouble with the home or the numbers is told in a single line; a wrong command line also
    // brings the usage text.
    if (c.code == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_NE(r.err.find("Usage: dialroll-list"), std::string::npos);
    }
    EXPECT_TRUE(SnapshotOf(h.s.home) == before);
  }
}

TEST(ListTool, FileSizeLimitChangesNothing) {
  struct Case {
    const char* what;
    std::string hiddenTail;  // behind a Ctrl-Z of the plain list: kept, never shown
    // Bytes a file may grow to. Four rows make 4 * 81 = 324 bytes in the plain list and 4 * 120 =
    // 480 in the ANSI list, both under 900, so there it is the ANSI screen that fails. With the
    // hidden tail the new plain list needs 324 + 1 + 4000 = 4325 bytes and passes 2000.
    long limit;
    const char* named;
  } cases[] = {
      {"the ANSI screen", "", 900, "logoff.ans: File too large"},
      {"the plain list", std::string(4000, 'h'), 2000, "dlroll.!sc: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorBuiltHome h;
    // The tail stands behind a Ctrl-Z, so it makes the file large without adding a row, and the
    // lists remain in step.
    if (!c.hiddenTail.empty())
      WriteFile(h.s.home.dir + "/dlroll.!sc", h.plainList + "\x1a" + c.hiddenTail);
    HomeSnapshot before = SnapshotOf(h.s.home);
    Ran r = RunList(h.s, {"remove", "1"}, {.fileSizeLimit = c.limit});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(SnapshotOf(h.s.home) == before);
  }
}

TEST(ListTool, FullDiskChangesNothing) {
  SampleHome s(0);
  SmallDisk disk(s.home.dir + "/disk");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  // A home of its own on the small disk: lists and screens share it.
  std::string home = s.home.dir + "/disk";
  // The configuration names the small disk as well, so the screens are built there and not in the
  // sample home.
  WriteFile(home + "/express.cf0", ConfigBytes(home + "/"));
  WriteFile(home + "/dlroll.!sc", RowsOf(PlainRowOf("Board", "1", "2"), 2000));
  WriteFile(home + "/dlroll.!ns", RowsOf(AnsiRowOf("Board", "1", "2"), 2000));
  // Has to come after the lists are written, as they would not fit in this space themselves. With
  // one row gone the new lists take 1999 * 81 = 161919 and 1999 * 120 = 239880 bytes, together
  // 401799, against 307200 free.
  disk.LeaveFree(300 * 1024);  // the new screens fit, the new lists do not
  BbsHome onDisk{home, home};
  HomeSnapshot before = SnapshotOf(onDisk);
  // PCEXPRESS still names the sample home here; --home goes before it.
  Ran r = RunList(s, {"--home", home, "remove", "7"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(SnapshotOf(onDisk) == before);
}

// --- The lock of the lists ---------------------------------------------------

// The old copies give their space back after the tool has answered, in a
// process that holds neither the lock nor a name: the next node takes the
// lock at once, and no hidden file stands beside the lists or screens.
TEST(ListTool, RemoveAndRebuildLeaveNoLockHeldAndNoHiddenFile) {
  // The vectors are spelled out because the loop cannot deduce the type of nested braces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"remove", "1"}, std::vector<std::string>{"rebuild"}}) {
    SCOPED_TRACE(args[0]);
    DoorBuiltHome h;
    Ran r = RunList(h.s, args);
    EXPECT_EQ(r.code, 0) << r.err;
    // Tries the lock once without waiting, so a process left behind that still held it would make
    // this fail at once.
    int holder = HoldListLock(h.s.home.dir);
    EXPECT_GE(holder, 0) << "the lock is still held";
    close(holder);
    // The iterator leaves out the entries "." and "..", so a name that begins with a dot is a file
    // left over.
    for (const std::string& dir : {h.s.home.dir, h.s.home.textDir})
      for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST(ListTool, RemoveWaitsForTheLockAnotherNodeHolds) {
  DoorBuiltHome h;
  int holder = HoldListLock(h.s.home.dir);
  ASSERT_GE(holder, 0);
  // Taken once the lock is held, since taking it may create dlroll.lck, which would otherwise look
  // like a change made by the tool.
  HomeSnapshot before = SnapshotOf(h.s.home);
  DoorProcess tool = StartList(h.s, {"remove", "1"});
  // Time for the tool to start and come to the lock; checked at once, a tool that ignores the lock
  // might pass because it had not got that far.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // With WNOHANG, 0 means that the child is still running; a tool that had ended would give its
  // process id.
  EXPECT_EQ(waitpid(tool.pid, nullptr, WNOHANG), 0) << "remove did not wait";
  EXPECT_TRUE(SnapshotOf(h.s.home) == before);
  close(holder);
  // Once the lock is free, the waiting tool must finish the removal by itself within ten seconds.
  EXPECT_EQ(WaitForExit(tool, 10000), 0) << tool.errors;
  EXPECT_EQ(h.s.File("dlroll.!sc"), LinesWithout(h.plainList, {1}));
  EXPECT_EQ(h.PlainScreen(), ScreenWithout(h.plainScreen, {1}));
}

}  // namespace
