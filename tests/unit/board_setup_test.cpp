// Setting up a board's home: what is written, what is never changed, and
// each problem the door would trip over named on a line of its own.
#include "setup/board_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "door/bbs_config.h"
#include "setup/board_setup_sysop.h"
#include "file_fixture.h"
#include "platform/host/console_socket.h"
#include "platform/files/dos_files.h"

namespace {

// Runs SetUpBoardHome on a fresh home directory and checks both the lines it returns and the files
// it leaves behind. SetUp makes the home and points the run directory into the same tree; a test
// then arranges files, modes or variables, Run does the setup, and Problems reduces the returned
// lines to one kind for searching. The table tests use one fixture object for all their cases, so
// they call TearDown and SetUp by hand before each. Two tests near the end call the run directory
// functions directly.
class BoardSetupTest : public FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    MakeDir("home");
    MakeDir("home/text");
    // The run directory is only named here, not made, so a test can leave it missing, put a file
    // in its place or make it with a bad mode.
    env_.Set("DIALROLL_RUN_DIR", Host("run"));
    // Both variables change what the setup does, so values from the developer's shell must not
    // reach a test. The table tests call SetUp again for each case, so this also drops what the
    // case before had set.
    env_.Unset("DIALROLL_CONSOLE");
    env_.Unset("DIALROLL_DRIVE_C");
  }

  // An empty textDir stands for home/text, which SetUp has made, so a case that isn't about the
  // text directory can leave it out.
  std::vector<SetupLine> Run(const std::string& textDir = "") {
    return SetUpBoardHome({Host("home"), textDir.empty() ? Host("home/text") : textDir});
  }

  // Every match ends in a newline, which lets callers count: one match "abc\n" has its first
  // newline at 3, which is size() - 1. With no match the string is empty and size() - 1 wraps
  // round to npos, just what find returns, so callers must also look for some text.
  static std::string Problems(const std::vector<SetupLine>& lines,
                              SetupLine::Kind kind = SetupLine::Kind::Problem) {
    std::string all;
    for (const SetupLine& line : lines) {
      if (line.kind == kind) all += line.text + "\n";
    }
    return all;
  }

  // Builds a record of zero bytes holding the directory as a counted string: its length in the
  // byte at kTextDirOffset, its characters right after. "/a/" gives the byte 3 and then the three
  // characters. The replace takes out as many bytes as it puts in, so the record keeps its size as
  // long as the name fits behind the offset.
  std::string Config(const std::string& textDir) const {
    std::string record(kConfigRecordSize, '\0');
    record[kTextDirOffset] = static_cast<char>(textDir.size());
    record.replace(kTextDirOffset + 1, textDir.size(), textDir);
    return record;
  }
};

TEST_F(BoardSetupTest, FreshHomeGetsEveryFileAndIsReady) {
  std::vector<SetupLine> lines = Run();
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
  // Run passes home/text without a closing slash, and the record must hold it with one.
  EXPECT_EQ(FileBytes("home/express.cf0"), Config(Host("home/text/")));
  EXPECT_EQ(FileBytes("home/dlroll.!sc"), "");
  EXPECT_EQ(FileBytes("home/dlroll.!ns"), "");
  EXPECT_EQ(FileBytes("home/chatstar.asc"), kDefaultChatStart);
  // The whole listing is compared, so a file the setup makes beyond these would fail the test too.
  EXPECT_EQ(Entries("home"), (std::vector<std::string>{
                                 "chatstar.asc", "dlroll.!ns", "dlroll.!sc",
                                 "drive-c", "express.cf0", "text"}));
}

// A sysop's links to where a list and a screen should live, made before the
// first caller: the list's target is created, as the door would, the links
// stay, and neither is a problem (the door makes the screen).
TEST_F(BoardSetupTest, LinksToFilesNotThereYetAreNoProblem) {
  MakeDir("data");
  ASSERT_EQ(symlink(Host("data/list.sc").c_str(), Host("home/dlroll.!sc").c_str()), 0);
  ASSERT_EQ(symlink(Host("data/logoff.ans").c_str(), Host("home/text/logoff.ans").c_str()), 0);
  std::vector<SetupLine> lines = Run();
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
  EXPECT_EQ(FileBytes("data/list.sc"), "");
  struct stat st;
  // lstat looks at the link itself. stat would follow it to the list just created and report a
  // regular file, whether or not the link had survived.
  ASSERT_EQ(lstat(Host("home/dlroll.!sc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(BoardSetupTest, RelativeTextDirIsWrittenAbsoluteWithItsSlash) {
  // With a null buffer getcwd allocates one of the right size, which is why it is freed below. The
  // working directory belongs to the whole process, so it is put back before the results are
  // checked.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(Host("home").c_str()), 0);
  // "text" is resolved against the working directory, here the home, so the record must name the
  // full path of home/text and not the word given.
  std::vector<SetupLine> lines = Run("text");
  ASSERT_EQ(chdir(cwd), 0);
  std::free(cwd);
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
  EXPECT_EQ(FileBytes("home/express.cf0"), Config(Host("home/text/")));
}

// The four names are spelt in different cases. On a host whose file names are case-sensitive, a
// setup that missed one would write its own beside it, and the listing would show both.
TEST_F(BoardSetupTest, ExistingFilesAreNeverChangedAndFoundWhateverTheirCase) {
  MakeDir("other");
  std::string config = Config(Host("other/"));
  // Bytes after the first record show that the file is kept whole and not cut to, or rewritten as,
  // a single record.
  config += "more records of the BBS";
  PutFile("home/EXPRESS.CF0", config);
  PutFile("home/DLROLL.!SC", "| old row\r\n");
  PutFile("home/dlroll.!ns", "| old ANSI row\r\n");
  PutFile("home/ChatStar.asc", "my own screen");
  std::vector<SetupLine> lines = Run();
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
  EXPECT_EQ(FileBytes("home/EXPRESS.CF0"), config);
  EXPECT_EQ(FileBytes("home/DLROLL.!SC"), "| old row\r\n");
  EXPECT_EQ(FileBytes("home/dlroll.!ns"), "| old ANSI row\r\n");
  EXPECT_EQ(FileBytes("home/ChatStar.asc"), "my own screen");
  EXPECT_EQ(Entries("home"), (std::vector<std::string>{
                                 "ChatStar.asc", "DLROLL.!SC", "EXPRESS.CF0",
                                 "dlroll.!ns", "drive-c", "text"}));
  bool shown = false;
  // The kind isn't checked: any line that shows the directory counts. Run passed home/text, so
  // finding other/ proves that the existing file's directory was read.
  for (const SetupLine& line : lines)
    shown |= line.text.find("names the text directory " + Host("other/")) != std::string::npos;
  EXPECT_TRUE(shown) << "the text directory of the existing express.cf0 is shown";
}

// Every case must give exactly one problem line, so each arranges a single fault in a home that is
// otherwise in order. The long text directory is a slash and 60 letters, 61 characters, already
// past the 60 its message names.
TEST_F(BoardSetupTest, EachProblemIsOneLineNamingWhatIsWrong) {
  struct Case {
    const char* what;
    // A function and not a finished state, because the files must be made after the loop has set
    // up the case's own home. Host inside it is evaluated then, while the textDir column is
    // evaluated once, when the table is built.
    std::function<void()> arrange;
    std::string textDir;  // empty: home/text
    const char* says;     // a part of the one problem line
  } cases[] = {
      {"missing text directory", [] {}, Host("home/none"), "does not exist; express.cf0 not written"},
      {"text directory too long", [] {}, "/" + std::string(60, 'd'), "longer than the 60 characters"},
      {"config names a missing directory",
       [this] { PutFile("home/express.cf0", Config(Host("gone/"))); }, "", "gone/ does not exist"},
      {"config's directory lacks its slash",
       [this] { PutFile("home/express.cf0", Config(Host("home/text"))); }, "", "does not end with /"},
      {"config shorter than a record",
       [this] { PutFile("home/express.cf0", std::string(100, '\0')); }, "", "error 100"},
      {"config read-only",
       [this] { PutFile("home/express.cf0", Config(Host("home/text/")), 0444); }, "", "read-only"},
      {"read-only list", [this] { PutFile("home/dlroll.!ns", "", 0444); }, "", "dlroll.!ns is read-only"},
      {"list is a directory", [this] { MakeDir("home/dlroll.!sc"); }, "", "is a directory"},
      {"read-only screen", [this] { PutFile("home/text/LOGOFF.ANS", "", 0444); }, "", "LOGOFF.ANS is read-only"},
      {"run directory open to others", [this] { mkdir(Host("run").c_str(), 0755); }, "", "mode 0755"},
      {"home open to every user", [this] { chmod(Host("home").c_str(), 0777); }, "",
       "may be written by every user (mode 0777): another user could plant a link there; chmod o-w"},
      {"text directory open to every user, sticky",
       [this] { chmod(Host("home/text").c_str(), 01777); }, "", "(mode 1777, sticky"},
      {"a lock file the door can't open", [this] { PutFile("home/dlroll.lck", "", 0400); }, "",
       "dlroll.lck is read-only"},
      {"door information the door can't open",
       [this] { PutFile("home/PCEDOOR.DA2", "", 0444); }, "", "PCEDOOR.DA2 is read-only"},
      {"run directory is a file", [this] { PutFile("run", ""); }, "", "is not a directory"},
      {"run directory's parent missing",
       [this] { env_.Set("DIALROLL_RUN_DIR", Host("none/run")); }, "", "so is its parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework calls SetUp and TearDown only once around the whole body. This first
    // TearDown ends the SetUp it made, and the framework's own TearDown cleans up after the last
    // case.
    TearDown();
    SetUp();
    c.arrange();
    std::vector<SetupLine> lines = Run(c.textDir);
    EXPECT_FALSE(HomeIsReady(lines));
    std::string problems = Problems(lines);
    EXPECT_NE(problems.find(c.says), std::string::npos) << problems;
    // The first newline is also the last character, so there is just one line. The search above
    // has already ruled out an empty string, which would pass here.
    EXPECT_EQ(problems.find('\n'), problems.size() - 1) << "one line: " << problems;
  }
}

// What would end a call or leave a gap without stopping the door is a
// warning: the home stays ready.
TEST_F(BoardSetupTest, WarningsNameWhatF6AndOtherUsersWouldDoAndLeaveTheHomeReady) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    // Null asks for no warnings at all, not merely for the lack of a certain one.
    const char* warns;  // a part of the one warning about it; null: none
    bool needsRoot;
  } cases[] = {
      {"no user editor", [] {}, "no user editor", false},
      {"a user editor nobody may run", [this] { PutFile("home/USERED.EXE", "", 0644); },
       "USERED.EXE can't be run by this user: F6 ends the call", false},
      {"a user editor", [this] { PutFile("home/usered.exe", "#!/bin/sh\n", 0755); }, nullptr,
       false},
      {"a home a shared group may write",
       [this] {
         // The editor is there only to keep the "no user editor" warning away, which would
         // otherwise be a second line.
         PutFile("home/usered.exe", "#!/bin/sh\n", 0755);
         chown(Host("home").c_str(), 0, 65534);
         chmod(Host("home").c_str(), 0775);
       },
       "may be written by the group", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;  // only root gives a directory another group
    TearDown();
    SetUp();
    c.arrange();
    std::vector<SetupLine> lines = Run();
    EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
    std::string warnings = Problems(lines, SetupLine::Kind::Warning);
    if (c.warns == nullptr) {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_NE(warnings.find(c.warns), std::string::npos) << warnings;
      EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << "one warning: " << warnings;
    }
  }
}

// The chat end screen c:\bbs\node0\chatend.asc: made under the home's
// drive C: unless DIALROLL_DRIVE_C maps the door to one elsewhere, and the
// setting named whenever the door needs it to find the home's.
TEST_F(BoardSetupTest, ChatEndScreenIsMadeUnderTheHomesDriveCWithItsSetting) {
  const std::string homeEnd = "home/drive-c/bbs/node0/chatend.asc";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    // Tested at the lower-case path. In the case made before as BBS/Node0/ChatEnd.ASC, a default
    // screen there would mean that the existing one had been missed.
    bool madeInHome;     // the default screen written in the home
    bool setting;        // DIALROLL_DRIVE_C=<home>/drive-c named
    const char* warns;   // a part of a warning, or null
  } cases[] = {
      {"nothing mapped", [] {}, true, true, nullptr},
      {"the home's drive mapped",
       [this] { env_.Set("DIALROLL_DRIVE_C", Host("home/drive-c/")); }, true, true,
       nullptr},
      {"made before, in another case",
       [this] {
         // Parents come first, as each call makes one level.
         for (const char* dir : {"home/drive-c", "home/drive-c/BBS", "home/drive-c/BBS/Node0"})
           MakeDir(dir);
         PutFile("home/drive-c/BBS/Node0/ChatEnd.ASC", "mine");
       },
       false, true, nullptr},
      {"another drive C: with its screen",
       [this] {
         for (const char* dir : {"c", "c/bbs", "c/bbs/node0"}) MakeDir(dir);
         PutFile("c/bbs/node0/chatend.asc", "theirs");
         env_.Set("DIALROLL_DRIVE_C", Host("c"));
       },
       false, false, nullptr},
      {"another drive C: without one",
       [this] { MakeDir("c"); env_.Set("DIALROLL_DRIVE_C", Host("c")); }, false, false,
       "no chat end screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Keeps the warning about a missing user editor out, so that the cases with null warns can ask
    // for none.
    PutFile("home/usered.exe", "#!/bin/sh\n", 0755);
    c.arrange();
    std::vector<SetupLine> lines = Run();
    EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
    EXPECT_EQ(FileBytes(homeEnd) == kDefaultChatEnd, c.madeInHome);
    // The setting must be the only line of its kind and has no closing slash, even where the case
    // mapped the drive with one.
    EXPECT_EQ(Problems(lines, SetupLine::Kind::Setting),
              c.setting ? "DIALROLL_DRIVE_C=" + Host("home/drive-c") + "\n" : "");
    std::string warnings = Problems(lines, SetupLine::Kind::Warning);
    // A null warns searches for a newline, which ends every line Problems gives, so a single
    // warning of any sort is found and fails the case. Otherwise the named part must be found.
    EXPECT_EQ(warnings.find(c.warns != nullptr ? c.warns : "\n") != std::string::npos,
              c.warns != nullptr) << warnings;
    if (c.setting) {  // the door, given the setting, finds the home's screen
      env_.Set("DIALROLL_DRIVE_C", Host("home/drive-c"));
      std::string found;
      bool exists = false;
      ASSERT_EQ(ResolveDosName("c:\\bbs\\node0\\chatend.asc", found, exists), 0);
      EXPECT_TRUE(exists);
      // Only the start is compared, because the rest keeps the case found on disk:
      // BBS/Node0/ChatEnd.ASC in one of the cases.
      EXPECT_TRUE(found.starts_with(Host("home/drive-c/"))) << found;
    }
  }
}

// The text directory given does exist, so only the home is wrong. The setup must stop there with a
// single line, and the listing shows that it made neither the home nor a run directory.
TEST_F(BoardSetupTest, MissingHomeIsTheOneProblem) {
  std::vector<SetupLine> lines = SetUpBoardHome({Host("nohome"), Host("home/text")});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, SetupLine::Kind::Problem);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"home"}));
}

TEST_F(BoardSetupTest, ConsoleOffSkipsTheRunDirectory) {
  // A file in the run directory's place is a problem when the console is on, so a ready home
  // proves that the check was skipped.
  PutFile("run", "");
  env_.Set("DIALROLL_CONSOLE", "off");
  std::vector<SetupLine> lines = Run();
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
}

// An empty variable counts as unset, as the third and fifth cases show. DIALROLL_RUN_DIR is taken
// as it stands, while XDG_RUNTIME_DIR gets /dialroll added.
TEST(RunDir, ChosenFromTheEnvironmentInOrder) {
  struct Case {
    const char* runDir;
    const char* runtime;
    std::string expected;
  } cases[] = {
      {"/srv/run", "/run/user/7", "/srv/run"},
      {nullptr, "/run/user/7", "/run/user/7/dialroll"},
      {"", "/run/user/7", "/run/user/7/dialroll"},
      {nullptr, nullptr, "/tmp/dialroll-" + std::to_string(geteuid())},
      {nullptr, "", "/tmp/dialroll-" + std::to_string(geteuid())},
  };
  SavedEnvironment env;
  for (const Case& c : cases) {
    env.Put("DIALROLL_RUN_DIR", c.runDir);
    env.Put("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(ConsoleRunDir(), c.expected);
  }
}

TEST_F(BoardSetupTest, RunDirectoryOfThisUserWithMode0700IsSafe) {
  mkdir(Host("run").c_str(), 0700);
  HostFailure failure;
  EXPECT_TRUE(RunDirIsSafe(Host("run"), failure)) << failure.why;
  // A directory that isn't there yet passes, since nothing about it can be wrong.
  EXPECT_TRUE(RunDirIsSafe(Host("missing"), failure)) << failure.why;
  // The link leads to the directory just accepted, so the refusal is for the link itself: it isn't
  // followed.
  symlink(Host("run").c_str(), Host("link").c_str());
  EXPECT_FALSE(RunDirIsSafe(Host("link"), failure));
  EXPECT_EQ(failure.why, "is not a directory");
}

}  // namespace
