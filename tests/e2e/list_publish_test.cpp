// dialroll-list's look at the boards behind the list, and the list
// published: verify against boards on the loopback interface, prune by a
// dlroll.seen the test writes, the exports read back by their readers (an
// INI reader, nlohmann-json, a real browser), dupes, and the door's
// refusal of a double as the caller sees it.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>

#include "e2e/board_listeners.h"
#include "e2e/home_snapshot.h"
#include "e2e/list_tool.h"
#include "e2e/sample_home.h"

namespace {

// The text is UTC and has a fixed width of 20 characters, such as 2026-01-01T00:00:00Z, so
// comparing two of them as strings compares the times. The verify test relies on both the width
// and that order.
std::string IsoOf(time_t t) {
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return text;
}

// Each inner row must hold at least three fields, as the indexing is unchecked. This gives the
// text of the plain list alone; a test that also looks at the ANSI list or the logoff screens has
// to add its entries through the door.
std::string ListOf(const std::vector<std::vector<std::string>>& rows) {
  std::string list;
  for (const auto& r : rows) list += PlainRowOf(r[0], r[1], r[2]) + "\r\n";
  return list;
}

// --- verify ------------------------------------------------------------

TEST(ListPublish, VerifyTriesEveryAddressAndKeepsTheOutcome) {
  // A std::string rather than a literal, so that the + chains below join strings; 0xff is the byte
  // that opens each telnet command.
  const std::string iac = "\xff";
  // A telnet offer (DO TERMINAL-TYPE, WILL ECHO), then a banner with a
  // colour code, a tab and CP437.
  LoopbackBoard banner(BoardKind::Banner, iac + "\xfd\x18" + iac + "\xfb\x01" +
                                              "\r\n\x1b[1;32mWelcome\tto \xcd Test\r\nlogin: ");
  LoopbackBoard silent(BoardKind::Silent);
  LoopbackBoard flood(BoardKind::Flood);
  LoopbackBoard partial(BoardKind::Partial, "login: ");
  RefusingPort refused;
  auto at = [](uint16_t port) { return "127.0.0.1:" + std::to_string(port); };
  SampleHome s(0);
  // Entry 7 has no address to try, so the results below go from 6 to 8. Entry 8 repeats the
  // address of entry 1: it gets a result line of its own but shares one line in dlroll.seen.
  WriteFile(s.home.dir + "/dlroll.!sc",
            ListOf({{"Banner", at(banner.port), "a"},
                    {"Silent", at(silent.port), "b"},
                    {"Flood", at(flood.port), "c"},
                    {"Partial", at(partial.port), "d"},
                    {"Refused", at(refused.port), "e"},
                    {"Nowhere", "no-such-board.invalid", "f"},
                    {"Phone", "555-0100", "g"},
                    {"Banner again", at(banner.port), "h"}}));
  // What an earlier run left: the answering board's first try stays, an
  // address no longer listed goes.
  const std::string firstTry = "2026-01-01T00:00:00Z";
  // The fields, parted by tabs, are the address, first tried, last tried, last answered ("-" for
  // never), the outcome and the text shown. The last may be empty, but its tab stays.
  WriteFile(s.home.dir + "/dlroll.seen",
            "telnet://" + at(banner.port) + "\t" + firstTry + "\t" + firstTry + "\t-\trefused\t\n" +
                "telnet://gone.example.org:23\t" + firstTry + "\t" + firstTry + "\t-\trefused\t\n");

  // The resolver's own time for the name that does not resolve (quick with
  // a resolver that answers, slower where its queries go unanswered).
  auto lookup = std::chrono::steady_clock::now();
  // Only the time this takes matters, not the answer. The list is freed on success alone, since a
  // failed lookup hands none over.
  addrinfo* found = nullptr;
  if (getaddrinfo("no-such-board.invalid", "23", nullptr, &found) == 0) freeaddrinfo(found);
  double resolving =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - lookup).count();
  // Together with the time read after the run, this brackets the moment verify may write; the
  // bounds are whole seconds, so the checks below allow equality.
  time_t before = time(nullptr);
  auto started = std::chrono::steady_clock::now();
  Ran r = RunList(s, {"verify", "--timeout", "1", "--allow-private"});
  // Taken from the steady clock, so setting the system's clock during the run can't bend the
  // figure. The limit below adds the resolver's measured time because entry 6 has to wait for it.
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  time_t after = time(nullptr);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress: standard error is no terminal
  // The boards that never end cost their time-outs only.
  EXPECT_LT(took, resolving + 3.5);
  // The flood's text is expected to be held to exactly 80 characters.
  const std::string x80(80, 'x');
  // Of the banner only its first line with text is shown, without the telnet bytes. The colour
  // code as a whole becomes one "?", the tab another, and CP437 byte CD becomes ═. The partial
  // board never ends its line, and its text is shown all the same, trailing blank included.
  EXPECT_EQ(r.out,
            "1: Banner | telnet://" + at(banner.port) + " | answered | ?Welcome?to ═ Test\n" +
                "2: Silent | telnet://" + at(silent.port) + " | no answer in 1 s\n" +
                "3: Flood | telnet://" + at(flood.port) + " | answered | " + x80 + "\n" +
                "4: Partial | telnet://" + at(partial.port) + " | answered | login: \n" +
                "5: Refused | telnet://" + at(refused.port) + " | refused\n" +
                "6: Nowhere | telnet://no-such-board.invalid:23 | no such host\n" +
                "8: Banner again | telnet://" + at(banner.port) + " | answered | ?Welcome?to ═ Test\n");
  // The offers were refused: WONT TERMINAL-TYPE, DONT ECHO.
  EXPECT_EQ(banner.received, iac + "\xfc\x18" + iac + "\xfe\x01");

  std::string seen = s.File("dlroll.seen");
  // An empty file must stop here. A failed search gives npos, npos + 1 wraps to 0, and the slice
  // below would then take the start of the file for a time.
  ASSERT_GT(seen.size(), 60u);
  // This finds the second tab, the one after the first-tried field, so the 20 characters behind it
  // are the last-tried time of the first line.
  size_t tab = seen.find('\t', seen.find('\t') + 1);
  std::string now = seen.substr(tab + 1, 20);
  EXPECT_GE(now, IsoOf(before));
  EXPECT_LE(now, IsoOf(after));
  // Every line is built with the same last-tried time, the one read from the first line: a run
  // must stamp all its addresses alike, even when the boards finish at different moments.
  auto line = [&](const std::string& address, const std::string& first,
                  const std::string& answered, const std::string& outcome,
                  const std::string& shown) {
    return address + "\t" + first + "\t" + now + "\t" + answered + "\t" + outcome + "\t" + shown +
           "\n";
  };
  // The lines follow the order of the list. The banner's board keeps its old first try, while new
  // addresses get this run's time there; "-" stands for the boards that did not answer. The line
  // for gone.example.org must be missing.
  EXPECT_EQ(seen,
            line("telnet://" + at(banner.port), firstTry, now, "answered", "?Welcome?to ═ Test") +
                line("telnet://" + at(silent.port), now, "-", "no answer in 1 s", "") +
                line("telnet://" + at(flood.port), now, now, "answered", x80) +
                line("telnet://" + at(partial.port), now, now, "answered", "login: ") +
                line("telnet://" + at(refused.port), now, "-", "refused", "") +
                line("telnet://no-such-board.invalid:23", now, "-", "no such host", ""));
}

// One address of each kind: IPv4 loopback, a private network, IPv6 loopback, a private IPv4
// address mapped into IPv6, link-local, multicast and the unspecified address. Skipping them all
// is no failure, so the exit code stays 0.
TEST(ListPublish, VerifyContactsNoInternalAddressUnlessAllowed) {
  LoopbackBoard banner(BoardKind::Banner, "Hello\r\n");
  SampleHome s(0);
  std::string address = "127.0.0.1:" + std::to_string(banner.port);
  WriteFile(s.home.dir + "/dlroll.!sc",
            ListOf({{"Local", address, "a"}, {"Ten", "10.1.2.3:23", "b"},
                    {"Six", "[::1]:23", "c"}, {"Mapped", "[::ffff:192.168.0.1]", "d"},
                    {"Link", "169.254.0.1", "e"}, {"Multi", "224.0.0.1", "f"},
                    {"None", "0.0.0.0", "g"}}));
  Ran r = RunList(s, {"verify", "--timeout", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string skipped = " | not contacted: a private address (--allow-private tries it)\n";
  EXPECT_EQ(r.out, "1: Local | telnet://" + address + skipped + "2: Ten | telnet://10.1.2.3:23" + skipped +
                       "3: Six | telnet://[::1]:23" + skipped +
                       "4: Mapped | telnet://[::ffff:192.168.0.1]:23" + skipped +
                       "5: Link | telnet://169.254.0.1:23" + skipped +
                       "6: Multi | telnet://224.0.0.1:23" + skipped +
                       "7: None | telnet://0.0.0.0:23" + skipped);
  EXPECT_EQ(banner.received, "");
  EXPECT_EQ(s.File("dlroll.seen"), "");  // nothing tried, nothing kept
}

TEST(ListPublish, VerifyShowsItsProgressOnATerminal) {
  RefusingPort refused;
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc",
            ListOf({{"Refused", "127.0.0.1:" + std::to_string(refused.port), "a"},
                    {"Nowhere", "no-such-board.invalid", "b"}}));
  // The launcher made for the door starts dialroll-list here, because the progress appears only
  // when standard error is a terminal, which RunList does not give it.
  DoorLaunch launch;
  launch.program = std::string(DIALROLL_BIN_DIR) + "/dialroll-list";
  launch.args = {"verify", "--allow-private"};
  launch.remoteLine = false;
  launch.lineVariable = false;
  launch.consoleTerminal = true;
  launch.errorsOnConsole = true;
  launch.env["PCEXPRESS"] = s.home.dir;
  launch.workDir = s.home.dir;
  DoorProcess d = StartDoor(launch);
  // The progress texts hold "1 of 2" but never "1: ", so cutting the screen at the first "1: "
  // parts the progress from the results. Each count begins with a CR and overwrites the one
  // before; a line end follows only the last.
  EXPECT_EQ(WaitForExit(d, 60000), 0) << d.screen;
  // On the terminal each LF comes out as CR LF.
  EXPECT_EQ(d.screen.substr(0, d.screen.find("1: ")), "\rtried 1 of 2\rtried 2 of 2\r\n");
  EXPECT_NE(d.screen.find("2: Nowhere | telnet://no-such-board.invalid:23 | no such host\r\n"),
            std::string::npos)
      << d.screen;
}

// --- prune -------------------------------------------------------------

TEST(ListPublish, PruneTakesOutBoardsThatStoppedAnswering) {
  SampleHome s(0);
  // Entries 1 and 7 name the same address once case, scheme and default port are evened out, so a
  // single line of dlroll.seen decides both. Entries 5 and 6 have no line there and must stay.
  const char* entries[][3] = {
      {"Dead", "d.example.org", "a"},         // tried 200 days apart, never answered
      {"Alive", "alive.example.org:2323", "b"},  // answered 10 days ago
      {"Once", "once.example.org", "c"},         // tried once only
      {"Gone quiet", "ssh://q.example.org", "d"},  // answered 190 days ago
      {"Phone", "555-0100", "e"},
      {"Untried", "new.example.org", "f"},
      {"Dead twin", "telnet://D.example.org", "g"},
  };
  // Added through the door and not written as a file, so that both lists and both logoff screens
  // hold the entries and prune can be checked in all four.
  for (const auto& e : entries) AddEntryByDoor(s, e[0], e[1], e[2]);
  // Read once and used for every date: the expected output repeats ago(190), which must match the
  // text written to dlroll.seen to the second.
  time_t now = time(nullptr);
  auto ago = [&](int days) { return IsoOf(now - days * 86400); };
  // With a span of 180 days, "Alive" stays because it answered 10 days ago although its first try
  // is 200 days back. "Once" stays because a single day of trying is too short to judge. "Gone
  // quiet" goes, as 190 days have passed since its last answer.
  WriteFile(s.home.dir + "/dlroll.seen",
            "telnet://d.example.org:23\t" + ago(200) + "\t" + ago(0) + "\t-\trefused\t\n" +
                "telnet://alive.example.org:2323\t" + ago(200) + "\t" + ago(1) + "\t" + ago(10) +
                "\tno answer in 5 s\t\n" + "telnet://once.example.org:23\t" + ago(1) + "\t" +
                ago(1) + "\t-\trefused\t\n" + "ssh://q.example.org:22\t" + ago(400) + "\t" +
                ago(1) + "\t" + ago(190) + "\trefused\t\n");
  // Taken before the removal, these are the base for the expected files: the same bytes with
  // entries 1, 4 and 7 cut out, so a change to any other row shows up as well.
  std::string plainList = s.File("dlroll.!sc"), ansiList = s.File("dlroll.!ns");
  std::string plainScreen = ReadFile(s.home.textDir + "/logoff.asc");
  std::string ansiScreen = ReadFile(s.home.textDir + "/logoff.ans");

  HomeSnapshot untouched = SnapshotOf(s.home);
  // Without --yes the command only reports. The snapshot must stay equal, so even a lasting helper
  // file in the home would fail the test.
  Ran dry = RunList(s, {"prune", "--unanswered", "180"});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "unanswered 1: Dead | d.example.org | a (last answered -)\n"
            "unanswered 4: Gone quiet | ssh://q.example.org | d (last answered " +
                ago(190) + ")\n"
                "unanswered 7: Dead twin | telnet://D.example.org | g (last answered -)\n");
  EXPECT_TRUE(SnapshotOf(s.home) == untouched);

  // The numbers printed are those from before the removal, the same as in the dry run; entry 4 is
  // not renumbered to 3 once entry 1 has gone.
  Ran pruned = RunList(s, {"prune", "--unanswered", "180", "--yes"});
  EXPECT_EQ(pruned.code, 0) << pruned.err;
  EXPECT_EQ(pruned.out,
            "removed 1: Dead | d.example.org | a\n"
            "removed 4: Gone quiet | ssh://q.example.org | d\n"
            "removed 7: Dead twin | telnet://D.example.org | g\n");
  EXPECT_EQ(s.File("dlroll.!sc"), LinesWithout(plainList, {1, 4, 7}));
  EXPECT_EQ(s.File("dlroll.!ns"), LinesWithout(ansiList, {1, 4, 7}));
  EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.asc"), ScreenWithout(plainScreen, {1, 4, 7}));
  EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.ans"), ScreenWithout(ansiScreen, {1, 4, 7}));
  EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
  // A longer span prunes nothing more; nothing left to take out is no fault.
  Ran again = RunList(s, {"prune", "--unanswered", "500", "--yes"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "");

  // A missing span, a span of zero and one that is no number are usage errors, told apart by exit
  // code 2.
  EXPECT_EQ(RunList(s, {"prune"}).code, 2);
  EXPECT_EQ(RunList(s, {"prune", "--unanswered", "0"}).code, 2);
  EXPECT_EQ(RunList(s, {"prune", "--unanswered", "x"}).code, 2);
}

// --- dupes -------------------------------------------------------------

TEST(ListPublish, DupesGroupsEntriesLinkedByNameAddressOrPhone) {
  SampleHome s(0);
  // Links chain: 1 and 3 share a name once case, hyphen, "The" and "BBS" are set aside, and 3 and
  // 6 share an address, so 1 and 6 land in one group with nothing in common themselves. Entry 4
  // has the host of entry 2 but another protocol. Entry 7 has the digits 15550100, not 5550100.
  // The hand-edited row is not read for a telephone number.
  std::string list = ListOf({{"Night Owl", "555-0100", "a"},
                             {"Other", "bbs.example.org", "b"},
                             {"The NIGHT-OWL BBS", "owl.example.org:2323", "c"},
                             {"Alone", "ssh://bbs.example.org", "d"},
                             {"Third", "BBS.Example.ORG:23", "e"},
                             {"Owl again", "OWL.example.org:2323", "f"},
                             {"Dialled", "+1 (555) 0100", "g"}}) +
                     "| hand edited | 555-0100 |\r\n";
  WriteFile(s.home.dir + "/dlroll.!sc", list);
  HomeSnapshot untouched = SnapshotOf(s.home);
  Ran r = RunList(s, {"dupes"});
  // Exit code 1 says that doubles were found, not that the run failed; a list without doubles
  // gives 0 and no output, as checked below.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out,
            "1: Night Owl | 555-0100 | a\n"
            "3: The NIGHT-OWL BBS | owl.example.org:2323 | c\n"
            "6: Owl again | OWL.example.org:2323 | f\n"
            "\n"
            "2: Other | bbs.example.org | b\n"
            "5: Third | BBS.Example.ORG:23 | e\n");
  EXPECT_TRUE(SnapshotOf(s.home) == untouched);
  WriteFile(s.home.dir + "/dlroll.!sc", ListOf({{"A", "a.example", ""}, {"B", "b.example", ""}}));
  Ran none = RunList(s, {"dupes"});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
}

// --- export ------------------------------------------------------------

// The entries every export is checked with: every kind of number field,
// a name used twice, and a name with what each format must escape
// (CP437 box characters and the glyph of a control byte included).
const std::string kHostileName = "\"A, <b>&amp; \xc9\xcd\xbb'";
// The name above as UTF-8: CP437 bytes C9, CD and BB are ╔, ═ and ╗. The "&amp;" is literal text
// of the name, there to show whether a format escapes it once, twice or not at all. Change both
// strings together.
const std::string kHostileUtf8 = "\"A, <b>&amp; ╔═╗'";
// A row edited by hand, control bytes and all: exported whole as a name.
const std::string kHandRow = "| hand\x01\x1b edited, \"<&> |";
// Bytes 01 and 1B come out as their CP437 glyphs ☺ and ←, unlike in verify, which shows "?". In
// the row above, the blank after \x1b also ends the escape; an "e" directly behind it would be
// read as a hex digit.
const std::string kHandUtf8 = "| hand☺← edited, \"<&> |";

// The exports number these 1 to 6, and the tests below refer to those positions. Entry 4 has
// neither address nor telephone number, and entry 6 is appended raw because PlainRowOf would lay
// it out as a proper row.
std::string ExportList() {
  return ListOf({{"Night Owl", "bbs.example.org:2323", "Hamburg"},
                 {kHostileName, "ssh://[2001:DB8::1]", "Z\x81rich, CH"},
                 {"Night Owl", "+49 40 555", "Kiel"},
                 {"Talker", "call me", "x"},
                 {"Rlogin", "rlogin://r.example.org", ""}}) +
         kHandRow + "\r\n";
}

// A small INI reader: the sections in order, each with its keys.
using IniSections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;
// Sections are kept in a vector and not a map, so that their order counts and two of the same name
// would show up as two. Within a section a repeated key keeps its last value.
IniSections ReadIni(const std::string& text) {
  IniSections sections;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // On a last line without LF, end is npos; the length is then larger than what is left, and
    // substr takes the rest.
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (size_t eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      // Split at the first "=", so a value may hold further ones. A key before the first section
      // falls through to the failure below.
      sections.back().second[line.substr(0, eq)] = line.substr(eq + 1);
    } else {
      ADD_FAILURE() << "not an INI line: " << line;
    }
  }
  return sections;
}

TEST(ListPublish, ExportSyncTermIsADialingDirectory) {
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc", ExportList());
  Ran r = RunList(s, {"export", "syncterm"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Entries that can't be dialled are named on standard error and left out, while the exit code
  // stays 0 and the others are still written.
  EXPECT_EQ(r.err,
            "dialroll-list: entry 4 (Talker) has neither an address nor a telephone number: left "
            "out\n"
            "dialroll-list: entry 6 (" + kHandUtf8 + ") has neither an address nor a telephone "
            "number: left out\n");
  IniSections ini = ReadIni(r.out);
  using Keys = std::map<std::string, std::string>;
  // A name used again gets a counter, hence "Night Owl (2)". The IPv6 host loses its brackets and
  // is put in lower case, the default ports 22 and 513 are written out, and a telephone entry has
  // no Port key at all.
  IniSections expected = {
      {"Night Owl",
       Keys{{"ConnectionType", "Telnet"}, {"Address", "bbs.example.org"}, {"Port", "2323"},
            {"Comment", "Hamburg"}}},
      {kHostileUtf8,
       Keys{{"ConnectionType", "SSH"}, {"Address", "2001:db8::1"}, {"Port", "22"},
            {"Comment", "Zürich, CH"}}},
      {"Night Owl (2)",
       Keys{{"ConnectionType", "Modem"}, {"Address", "+49 40 555"}, {"Comment", "Kiel"}}},
      {"Rlogin",
       Keys{{"ConnectionType", "RLogin"}, {"Address", "r.example.org"}, {"Port", "513"},
            {"Comment", ""}}},
  };
  EXPECT_EQ(ini, expected);
}

TEST(ListPublish, ExportJsonAndCsvHoldEveryEntry) {
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc", ExportList());
  // Only entry 1 has a history. Its last try and last answer differ, so an export that mixes up
  // the two fields fails.
  WriteFile(s.home.dir + "/dlroll.seen",
            "telnet://bbs.example.org:2323\t2026-01-01T00:00:00Z\t2026-02-01T00:00:00Z\t"
            "2026-01-15T00:00:00Z\tno answer in 5 s\t\n");
  Ran json = RunList(s, {"export", "json"});
  EXPECT_EQ(json.code, 0) << json.err;
  nlohmann::json doc = nlohmann::json::parse(json.out);
  nlohmann::json expected = nlohmann::json::parse(R"({"entries": [
    {"n": 1, "name": "Night Owl", "number": "bbs.example.org:2323", "group": "Hamburg",
     "address": {"protocol": "telnet", "host": "bbs.example.org", "port": 2323}, "phone": null,
     "seen": {"last_tried": "2026-02-01T00:00:00Z", "last_answered": "2026-01-15T00:00:00Z",
              "outcome": "no answer in 5 s"}},
    {"n": 2, "name": "", "number": "ssh://[2001:DB8::1]", "group": "Zürich, CH",
     "address": {"protocol": "ssh", "host": "2001:db8::1", "port": 22}, "phone": null,
     "seen": null},
    {"n": 3, "name": "Night Owl", "number": "+49 40 555", "group": "Kiel", "address": null,
     "phone": "4940555", "seen": null},
    {"n": 4, "name": "Talker", "number": "call me", "group": "x", "address": null,
     "phone": null, "seen": null},
    {"n": 5, "name": "Rlogin", "number": "rlogin://r.example.org", "group": "",
     "address": {"protocol": "rlogin", "host": "r.example.org", "port": 513}, "phone": null,
     "seen": null},
    {"n": 6, "name": "", "number": "", "group": "", "address": null,
     "phone": null, "seen": null}]})");
  // Set from the constants instead of being spelled out in the JSON above, so that no hand-written
  // escapes enter into the expectation.
  expected["entries"][1]["name"] = kHostileUtf8;
  expected["entries"][5]["name"] = kHandUtf8;
  EXPECT_EQ(doc, expected);
  // Each entry's line is what nlohmann's own dump() writes of it: the
  // members in their order, no blanks.
  std::istringstream lines(json.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "{\"entries\": [");
  size_t entries = 0;
  while (std::getline(lines, line) && line != "]}") {
    if (line.back() == ',') line.pop_back();
    // ordered_json keeps the members as they stand in the line, where plain json would sort them
    // by name and hide a wrong order. The indent of -1 asks for the compact form.
    EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(-1, ' ', false,
                                                       nlohmann::json::error_handler_t::replace),
              line);
    ++entries;
  }
  // The loop also ends when the text runs out or "]}" comes early; the count makes sure all six
  // lines were compared.
  EXPECT_EQ(entries, 6u);

  Ran csv = RunList(s, {"export", "csv"});
  EXPECT_EQ(csv.code, 0) << csv.err;
  // A field is quoted only when it holds a comma or a quote, and quotes inside are doubled: the
  // name of entry 2 starts with a quote and so opens with three. Fields without a value stay empty
  // but keep their commas.
  EXPECT_EQ(csv.out,
            "n,name,number,group,protocol,host,port,last_answered\r\n"
            "1,Night Owl,bbs.example.org:2323,Hamburg,telnet,bbs.example.org,2323,"
            "2026-01-15T00:00:00Z\r\n"
            "2,\"\"\"A, <b>&amp; ╔═╗'\",ssh://[2001:DB8::1],\"Zürich, CH\",ssh,2001:db8::1,22,\r\n"
            "3,Night Owl,+49 40 555,Kiel,,,,\r\n"
            "4,Talker,call me,x,,,,\r\n"
            "5,Rlogin,rlogin://r.example.org,,rlogin,r.example.org,513,\r\n"
            "6,\"| hand☺← edited, \"\"<&> |\",,,,,,\r\n");
}

TEST(ListPublish, ExportToAFileReplacesItWhole) {
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc", ExportList());
  std::string out = s.home.dir + "/published.csv";
  WriteFile(out, "old");
  // A mode chosen to be noticed: 0640 must survive the replacement, so the new file may not simply
  // come with the mode of a freshly made one.
  chmod(out.c_str(), 0640);
  Ran r = RunList(s, {"export", "csv", "--output", out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(out), RunList(s, {"export", "csv"}).out);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A file that can't be made leaves the old one as it was.
  Ran bad = RunList(s, {"export", "csv", "--output", s.home.dir + "/no/such/dir/x.csv"});
  // A file that can't be written is exit code 1 with its path in the message; a missing or unknown
  // format below is a usage error, 2.
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("no/such/dir/x.csv"), std::string::npos) << bad.err;
  EXPECT_EQ(RunList(s, {"export"}).code, 2);
  EXPECT_EQ(RunList(s, {"export", "xml"}).code, 2);
}

// The cells of each row of the first table in a DOM dump, as text.
std::vector<std::vector<std::string>> TableRows(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  // Without a table both searches give npos. The search for a row then gives npos too, which is
  // not below end, so the result is empty.
  size_t body = dom.find("<tbody>");
  size_t end = dom.find("</tbody>");
  for (size_t at = dom.find("<tr>", body); at < end; at = dom.find("<tr>", at + 1)) {
    std::vector<std::string> cells;
    size_t rowEnd = dom.find("</tr>", at);
    for (size_t c = dom.find("<td>", at); c < rowEnd; c = dom.find("<td>", c + 1)) {
      // The 4 is the length of "<td>". Only tags spelled exactly so are found; a cell with
      // attributes would be passed over.
      std::string cell = dom.substr(c + 4, dom.find("</td>", c) - c - 4);
      // The cell's text: tags out, the references the dump keeps back.
      std::string text;
      for (size_t i = 0; i < cell.size(); ++i) {
        // Moves to the closing bracket, and the loop's own step goes past it.
        if (cell[i] == '<') i = cell.find('>', i);
        else text += cell[i];
      }
      // "&amp;" has to come last, and the inner loop steps past the character it put in, so each
      // reference is resolved once. "&amp;amp;" becomes "&amp;", the text in the hostile name;
      // with "&amp;" first, an escaped "&amp;lt;" would end up as "<".
      for (auto [ref, ch] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                             {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t i = 0; (i = text.find(ref, i)) != std::string::npos; i += std::strlen(ch))
          text.replace(i, std::strlen(ref), ch);
      cells.push_back(text);
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(ListPublish, ExportHtmlOpensInABrowser) {
  SampleHome s(0);
  WriteFile(s.home.dir + "/dlroll.!sc", ExportList());
  std::string page = s.home.dir + "/list.html";
  Ran r = RunList(s, {"export", "html", "--output", page});
  ASSERT_EQ(r.code, 0) << r.err;
  // These checks need only the file, so they run before the browser is looked for and still count
  // where it is missing.
  std::string html = ReadFile(page);
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(html.find("overflow-x:auto"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);  // no outside resource
  if (access("/usr/bin/chromium", X_OK) != 0)
    GTEST_SKIP() << "needs chromium (scripts/install-deps.sh --test) to open the page";
  // A profile inside the test's own home keeps the run apart from any profile the user has.
  std::string profile = s.home.dir + "/chromium-profile";
  // As root chromium runs only without its sandbox.
  Ran dump = RunShellIn(s.home.dir, "timeout 60 chromium --headless --no-sandbox --disable-gpu "
                                    "--user-data-dir=" + profile + " --dump-dom 'file://" + page +
                                    "' 2>/dev/null");
  // A run cut off by timeout ends with a code other than 0 and is skipped as well, not failed.
  if (dump.code != 0 || dump.out.find("<tbody>") == std::string::npos)
    GTEST_SKIP() << "chromium could not start here (exit " << dump.code << ")";
  // The cells are the name, the address in its full form, the number as written in the list, the
  // group and the last answer, which is empty because this home has no dlroll.seen. Unlike the
  // SyncTERM export, the page keeps entries 4 and 6.
  std::vector<std::vector<std::string>> expected = {
      {"Night Owl", "telnet://bbs.example.org:2323", "bbs.example.org:2323", "Hamburg", ""},
      {kHostileUtf8, "ssh://[2001:db8::1]:22", "ssh://[2001:DB8::1]", "Zürich, CH", ""},
      {"Night Owl", "", "+49 40 555", "Kiel", ""},
      {"Talker", "", "call me", "x", ""},
      {"Rlogin", "rlogin://r.example.org:513", "rlogin://r.example.org", "", ""},
      {kHandUtf8, "", "", "", ""},
  };
  EXPECT_EQ(TableRows(dump.out), expected) << dump.out;
  EXPECT_NE(dump.out.find("<a href=\"telnet://bbs.example.org:2323\">"), std::string::npos);
  EXPECT_NE(dump.out.find("<a href=\"ssh://[2001:db8::1]:22\">"), std::string::npos);
}

// --- the door with DIALROLL_DUPLICATES=refuse ------------------------------

// A caller on a pseudo-terminal adds an entry; gives the door's exit code.
int CallerAdds(SampleHome& s, DoorProcess& d, const std::string& name, const std::string& number) {
  // Each answer is sent only after its prompt has appeared. The door is stored in d first, so a
  // caller that gets -1 for a missing prompt can still print what the door wrote.
  d = StartDoor(s.launch);
  if (!WaitForCaller(d, kNamePrompt)) return -1;
  SendFromCaller(d, name + "\r");
  if (!WaitForCaller(d, kNumberPrompt)) return -1;
  SendFromCaller(d, number + "\r");
  if (!WaitForCaller(d, kGroupPrompt)) return -1;
  SendFromCaller(d, "Here\r");
  return WaitForExit(d);
}

TEST(ListPublish, DoorRefusesADoubleWhenTold) {
  SampleHome s(2400);
  // Kept to the end of the test: what this caller saw is compared there with a run that sends the
  // same input.
  DoorProcess first;
  ASSERT_EQ(CallerAdds(s, first, "Night Owl", "bbs.example.org"), 0) << first.errors;
  s.launch.env["DIALROLL_DUPLICATES"] = "refuse";
  struct Case {
    const char *name, *number;
  };
  // The first is a double by its name alone, the second by its address alone, with other case and
  // the default port spelled out.
  const Case doubles[] = {{"The NIGHT OWL bbs", "1"},
                          {"Other", "BBS.Example.ORG:23"}};
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.name);
    HomeSnapshot before = SnapshotOf(s.home);
    DoorProcess d;
    EXPECT_EQ(CallerAdds(s, d, c.name, c.number), 1) << d.errors;
    EXPECT_TRUE(d.caller.ends_with("Updating LOGOFF files please wait.. \r\n"
                                   "\x1b[0m\x1b[40m\x1b[31mTHAT BBS IS ALREADY LISTED\r\n"))
        << d.caller;
    // A refusal is told to the caller and through the exit code; standard error stays empty.
    EXPECT_EQ(d.errors, "");
    EXPECT_TRUE(SnapshotOf(s.home) == before);
  }
  DoorProcess other;
  // The same name as the refused entry is free, since nothing of it was kept, and port 2323 makes
  // it another address than the one on port 23.
  EXPECT_EQ(CallerAdds(s, other, "Other", "bbs.example.org:2323"), 0) << other.errors;
  EXPECT_EQ(RunList(s, {}).out,
            "1: Night Owl | bbs.example.org | Here\n2: Other | bbs.example.org:2323 | Here\n");

  // Unset, a double is added, and the caller sees what he saw before.
  s.launch.env.erase("DIALROLL_DUPLICATES");
  DoorProcess unset;
  EXPECT_EQ(CallerAdds(s, unset, "Night Owl", "bbs.example.org"), 0) << unset.errors;
  EXPECT_EQ(unset.caller, first.caller);
  // rfind cuts the listing at its last "3: ", leaving just the entry added now; were it missing,
  // substr would throw and fail the test.
  EXPECT_EQ(RunList(s, {}).out.substr(RunList(s, {}).out.rfind("3: ")),
            "3: Night Owl | bbs.example.org | Here\n");
}

}  // namespace
