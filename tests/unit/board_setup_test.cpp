// Setting up a board's home: what is written, what is never changed, and
// each problem the door would trip over named on a line of its own.
#include "door/board_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "door/bbs_config.h"
#include "file_fixture.h"
#include "platform/console_socket.h"

namespace {

class BoardSetupTest : public FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    MakeDir("home");
    MakeDir("home/text");
    setenv("DIALROLL_RUN_DIR", Host("run").c_str(), 1);
    unsetenv("DIALROLL_CONSOLE");
  }
  void TearDown() override {
    unsetenv("DIALROLL_RUN_DIR");
    FileFixture::TearDown();
  }

  std::vector<SetupLine> Run(const std::string& textDir = "") {
    return SetUpBoardHome({Host("home"), textDir.empty() ? Host("home/text") : textDir});
  }

  static std::string Problems(const std::vector<SetupLine>& lines) {
    std::string all;
    for (const SetupLine& line : lines) {
      if (line.kind == SetupLine::kProblem) all += line.text + "\n";
    }
    return all;
  }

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
  EXPECT_EQ(FileBytes("home/express.cf0"), Config(Host("home/text/")));
  EXPECT_EQ(FileBytes("home/dlroll.!sc"), "");
  EXPECT_EQ(FileBytes("home/dlroll.!ns"), "");
  EXPECT_EQ(FileBytes("home/chatstar.asc"), kDefaultChatStart);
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
  ASSERT_EQ(lstat(Host("home/dlroll.!sc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(BoardSetupTest, RelativeTextDirIsWrittenAbsoluteWithItsSlash) {
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(Host("home").c_str()), 0);
  std::vector<SetupLine> lines = Run("text");
  ASSERT_EQ(chdir(cwd), 0);
  std::free(cwd);
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
  EXPECT_EQ(FileBytes("home/express.cf0"), Config(Host("home/text/")));
}

TEST_F(BoardSetupTest, ExistingFilesAreNeverChangedAndFoundWhateverTheirCase) {
  MakeDir("other");
  std::string config = Config(Host("other/"));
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
  for (const SetupLine& line : lines)
    shown |= line.text.find("names the text directory " + Host("other/")) != std::string::npos;
  EXPECT_TRUE(shown) << "the text directory of the existing express.cf0 is shown";
}

TEST_F(BoardSetupTest, EachProblemIsOneLineNamingWhatIsWrong) {
  struct Case {
    const char* what;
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
      {"run directory is a file", [this] { PutFile("run", ""); }, "", "is not a directory"},
      {"run directory's parent missing",
       [this] { setenv("DIALROLL_RUN_DIR", Host("none/run").c_str(), 1); }, "", "so is its parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange();
    std::vector<SetupLine> lines = Run(c.textDir);
    EXPECT_FALSE(HomeIsReady(lines));
    std::string problems = Problems(lines);
    EXPECT_NE(problems.find(c.says), std::string::npos) << problems;
    EXPECT_EQ(problems.find('\n'), problems.size() - 1) << "one line: " << problems;
  }
}

TEST_F(BoardSetupTest, MissingHomeIsTheOneProblem) {
  std::vector<SetupLine> lines = SetUpBoardHome({Host("nohome"), Host("home/text")});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, SetupLine::kProblem);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"home"}));
}

TEST_F(BoardSetupTest, ConsoleOffSkipsTheRunDirectory) {
  PutFile("run", "");
  setenv("DIALROLL_CONSOLE", "off", 1);
  std::vector<SetupLine> lines = Run();
  unsetenv("DIALROLL_CONSOLE");
  EXPECT_TRUE(HomeIsReady(lines)) << Problems(lines);
}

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
  auto put = [](const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  };
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = oldRuntime != nullptr ? oldRuntime : "";
  for (const Case& c : cases) {
    put("DIALROLL_RUN_DIR", c.runDir);
    put("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(ConsoleRunDir(), c.expected);
  }
  unsetenv("DIALROLL_RUN_DIR");
  put("XDG_RUNTIME_DIR", oldRuntime != nullptr ? saved.c_str() : nullptr);
}

TEST_F(BoardSetupTest, RunDirectoryOfThisUserWithMode0700IsSafe) {
  mkdir(Host("run").c_str(), 0700);
  EXPECT_EQ(RunDirProblem(Host("run")), "");
  EXPECT_EQ(RunDirProblem(Host("missing")), "");
  symlink(Host("run").c_str(), Host("link").c_str());
  EXPECT_EQ(RunDirProblem(Host("link")), "is not a directory");
}

}  // namespace
