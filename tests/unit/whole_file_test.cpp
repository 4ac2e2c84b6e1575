// The one write-then-rename of whole files, through each of its writers:
// the new file stands whole under its name and nothing else is left; a
// write that fails (a file size limit: EFBIG) leaves the old file as it
// was and no new name; a created file never goes over an existing one.
#include "platform/files/whole_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "unit/file_fixture.h"

namespace {

using Writer = bool (*)(const std::string& path, const std::string& bytes, HostFailure& failure);

bool ByCreateWhole(const std::string& path, const std::string& bytes, HostFailure& failure) {
  return CreateWhole(path, bytes, failure);
}

bool ByReplaceWhole(const std::string& path, const std::string& bytes, HostFailure& failure) {
  WalkedName w;
  if (WalkPath(path, w) != 0) return false;
  return ReplaceWhole(w, bytes.data(), bytes.size(), 0600, failure);
}

bool ByReplacingOutput(const std::string& path, const std::string& bytes, HostFailure& failure) {
  WholeOutput out;
  if (!ReplacingOpen(out, path, failure)) return false;
  ReplacingWrite(out, bytes.substr(0, bytes.size() / 2));
  ReplacingWrite(out, bytes.substr(bytes.size() / 2));
  return ReplacingCommit(out, failure);
}

struct WriterCase {
  const char* name;
  Writer write;
  bool replaces;  // false: creates a file that is not there yet
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

const WriterCase kWriters[] = {
    {"CreateWhole", ByCreateWhole, false},
    {"ReplaceWhole", ByReplaceWhole, true},
    {"ReplacingOutput", ByReplacingOutput, true},
};

// A file size limit of `bytes` (SIGXFSZ ignored, so that the write gives
// EFBIG), lifted again at the end of the scope.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  sighandler_t oldSignal_ = SIG_DFL;
};

class WholeFileTest : public FileFixture, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(WholeFileTest, TheNewFileStandsWholeAndNothingElseIsLeft) {
  const WriterCase& c = GetParam();
  if (c.replaces) PutFile("f", "the old bytes", 0640);
  HostFailure failure;
  ASSERT_TRUE(c.write(Host("f"), "the new bytes\r\n", failure)) << failure.why;
  EXPECT_EQ(FileBytes("f"), "the new bytes\r\n");
  if (c.replaces) {
    EXPECT_EQ(Mode("f") & 0777, 0640u);  // the old file's bits kept
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
}

TEST_P(WholeFileTest, AFailedWriteLeavesTheOldFileAndNoNewName) {
  const WriterCase& c = GetParam();
  if (c.replaces) PutFile("f", "the old bytes");
  HostFailure failure;
  bool written;
  {
    SizeLimit limit(16);
    written = c.write(Host("f"), std::string(100, 'x'), failure);
  }
  EXPECT_FALSE(written);
  EXPECT_NE(failure.why.find(std::strerror(EFBIG)), std::string::npos) << failure.why;
  if (c.replaces) {
    EXPECT_EQ(FileBytes("f"), "the old bytes");
    EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
  } else {
    EXPECT_TRUE(Entries().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, WholeFileTest, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

using CreateWholeTest = FileFixture;

TEST_F(CreateWholeTest, NeverWritesOverAFileThere) {
  PutFile("f", "kept");
  HostFailure failure;
  EXPECT_FALSE(CreateWhole(Host("f"), "new", failure));
  EXPECT_TRUE(failure.taken);
  EXPECT_EQ(FileBytes("f"), "kept");
}

}  // namespace
