// The journal as the next writer finds it: a record holds no path, so a
// forged one can name nothing outside the home; a list that the sysop
// mended by hand after a kill is left exactly as it stands, the record set
// aside. Real doors and dialroll-list on real homes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/list_tool.h"
#include "e2e/sample_home.h"
#include "e2e/strace_calls.h"

namespace {

// --- The record's public form ------------------------------------------------

void PutNumber(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// "DLROLLJ2", the whole length, the kind and the body, and an FNV-1a
// checksum of all before it: what anyone may write who may write the file.
std::string Sealed(char kind, const std::string& body) {
  std::string out = "DLROLLJ2";
  PutNumber(out, 8 + 8 + 1 + body.size() + 8);
  out += kind;
  out += body;
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : out) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  PutNumber(out, hash);
  return out;
}

std::string AppendBody(uint64_t size, const std::string& row) {
  std::string body;
  PutNumber(body, size);
  PutNumber(body, size);
  body += '\0';  // no tail
  body += static_cast<char>(row.size());
  body += row;
  return body;
}

std::string RewriteBody(uint64_t oldSize, uint64_t newSize, const std::string& hidden) {
  std::string body;
  PutNumber(body, oldSize);
  PutNumber(body, newSize);
  body += static_cast<char>(hidden.size());
  body += hidden;
  return body;
}

// --- Files and their state -----------------------------------------------

struct FileState {
  bool operator==(const FileState&) const = default;
  std::string bytes;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  FileState f;
  if (lstat(path.c_str(), &st) != 0) return f;
  f.bytes = ReadFile(path);
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.mode = st.st_mode;
  return f;
}

std::map<std::string, FileState> DirState(const std::string& dir) {
  std::map<std::string, FileState> entries;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") entries[name] = StateOf(dir + "/" + name);
    }
    closedir(d);
  }
  return entries;
}

std::vector<std::string> SetAsideIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, state] : DirState(dir))
    if (name.starts_with("dlroll.jnl.")) names.push_back(name);
  return names;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A system user made for the test, removed at its end.
struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  explicit TestUser(std::string n) : name(std::move(n)) {
    Shell("userdel " + name + " >/dev/null 2>&1");
    if (Shell("useradd --system --no-create-home --shell /usr/sbin/nologin " + name +
              " >/dev/null 2>&1") != 0)
      return;
    if (passwd* pw = getpwnam(name.c_str())) {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  ~TestUser() {
    RemoveRunDirOfUser(uid);
    Shell("userdel " + name + " >/dev/null 2>&1");
  }
  bool made() const { return uid != 0; }
  // A shell command run as this user (setpriv, his own group only).
  std::string As(const std::string& command) const {
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
           " --clear-groups sh -c '" + command + "'";
  }
};

// --- A list mended by hand after a kill ------------------------------------

// A door that adds KILLED, killed at the write of its ANSI row: the plain
// list has the row, the ANSI list not, the record stands.
void KillBetweenTheAppends(const SampleHome& s) {
  std::string input = s.home.dir + ".input";
  std::string trace = s.home.dir + ".trace";
  auto run = [&](const std::vector<std::string>& through) {
    WriteFile(input, "KILLED\r1\rGROUP\r");
    std::string command;
    for (const std::string& a : through) command += "'" + a + "' ";
    command += "env -i PATH=/usr/bin:/bin PCEXPRESS='" + s.home.dir +
               "' ASAN_OPTIONS=detect_leaks=0 '" + DIALROLL_BINARY + "' 1 <'" + input +
               "' >/dev/null 2>&1";
    return Shell("cd '" + s.home.dir + "' && " + command);
  };
  SampleHome traced(0);
  PutTwoRowLists(traced);
  std::string tracedInput = traced.home.dir + ".input";
  WriteFile(tracedInput, "KILLED\r1\rGROUP\r");
  Shell("cd '" + traced.home.dir + "' && strace -qq -y -o '" + trace +
        "' env -i PATH=/usr/bin:/bin PCEXPRESS='" + traced.home.dir + "' '" + DIALROLL_BINARY +
        "' 1 <'" + tracedInput + "' >/dev/null 2>&1");
  unlink(tracedInput.c_str());
  // The write of the ANSI row: the first write to the ANSI list.
  std::istringstream lines(ReadFile(trace));
  unlink(trace.c_str());
  int writes = 0, at = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("write(")) continue;
    ++writes;
    if (line.find("dlroll.!ns>") != std::string::npos) {
      at = writes;
      break;
    }
  }
  ASSERT_GT(at, 0) << "no write to the ANSI list in the trace";
  run({"strace", "-qq", "-o", "/dev/null", "-e",
       "inject=write:signal=KILL:when=" + std::to_string(at)});
  unlink(input.c_str());
}

TEST(JournalTrust, ListsMendedByHandAfterAKillAreLeftWholeByRebuild) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace and leave to trace a process";
  SampleHome s(0);
  PutTwoRowLists(s);
  KillBetweenTheAppends(s);
  ASSERT_TRUE(FileThere(s.home.dir + "/dlroll.jnl"));
  ASSERT_NE(ReadFile(s.home.dir + "/dlroll.!sc").find("KILLED"), std::string::npos);
  ASSERT_EQ(ReadFile(s.home.dir + "/dlroll.!ns").find("KILLED"), std::string::npos);
  // The sysop mends the ANSI list by hand and adds an entry to both.
  std::string plain = ReadFile(s.home.dir + "/dlroll.!sc") +
                      PlainRowOf("SYSOP", "2", "GROUP") + "\r\n";
  std::string ansi = ReadFile(s.home.dir + "/dlroll.!ns") +
                     AnsiRowOf("KILLED", "1", "GROUP") + "\r\n" +
                     AnsiRowOf("SYSOP", "2", "GROUP") + "\r\n";
  WriteFile(s.home.dir + "/dlroll.!sc", plain);
  WriteFile(s.home.dir + "/dlroll.!ns", ansi);

  Ran rebuild = RunList(s, {"rebuild"});
  EXPECT_EQ(rebuild.code, 0) << rebuild.err;
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"), plain);
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!ns"), ansi);
  // One line says which list was in no state the record knows.
  EXPECT_NE(rebuild.err.find("the plain list"), std::string::npos) << rebuild.err;
  EXPECT_NE(rebuild.err.find("kept as dlroll.jnl."), std::string::npos) << rebuild.err;
  EXPECT_EQ(std::count(rebuild.err.begin(), rebuild.err.end(), '\n'), 1) << rebuild.err;
  EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
  EXPECT_EQ(SetAsideIn(s.home.dir).size(), 1u);
  // The screens show every row; the lists are in step.
  std::string screen = ReadFile(s.home.textDir + "/logoff.asc");
  EXPECT_NE(screen.find("KILLED"), std::string::npos);
  EXPECT_NE(screen.find("SYSOP"), std::string::npos);
  EXPECT_EQ(RunList(s, {"check"}).code, 0);
  // The next door goes on as usual.
  AddEntryByDoor(s, "NEXT", "3", "GROUP");
  EXPECT_EQ(ReadFile(s.home.dir + "/dlroll.!sc"), plain + PlainRowOf("NEXT", "3", "GROUP") + "\r\n");
}

// --- Forged records, as root in another user's home -----------------------

TEST(JournalTrust, ForgedRecordsOfTheHomesOwnerWriteNothingOutsideTheHome) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: root's tools run on another user's home";
  TestUser owner("drjowner");
  if (!owner.made()) GTEST_SKIP() << "useradd could not make a system user";
  // Root's own files, which no record may reach: a root-only directory
  // with a file and a ".NAME.X" beside a NAME, as a removal's hidden name.
  ScratchHome rootOnly("drj-rootonly-");
  const std::string rootDir = rootOnly.dir();
  ASSERT_FALSE(rootDir.empty()) << "no temporary directory";
  chmod(rootDir.c_str(), 0700);
  WriteFile(rootDir + "/secret", "root's secret bytes\n");
  WriteFile(rootDir + "/cfg", "the real configuration\n");
  WriteFile(rootDir + "/.cfg.1", "a planted configuration\n");
  for (const char* f : {"/secret", "/cfg", "/.cfg.1"}) chmod((rootDir + f).c_str(), 0600);
  const auto rootBefore = DirState(rootDir);

  struct Case {
    const char* what;
    std::string plant;  // the owner's shell commands in the home
  };
  const std::string ansiRow = AnsiRowOf("FORGED", "6", "GROUP");
  const Case cases[] = {
      {"an append record for an ANSI list linked to a root-only file",
       "ln -sf " + rootDir + "/secret dlroll.!ns"},
      {"a removal record whose hidden name is a path", ""},
      {"a removal record whose hidden name is a link to a root-only file",
       "ln -sf " + rootDir + "/.cfg.1 .dlroll.!sc.othernode.1.0 && "
       "ln -sf " + rootDir + "/.cfg.1 .dlroll.!ns.othernode.1.0"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    SampleHome s(0);
    PutTwoRowLists(s);
    RunList(s, {"rebuild"});
    uint64_t plainSize = ReadFile(s.home.dir + "/dlroll.!sc").size();
    std::string record;
    if (i == 0) {
      record = Sealed('A', AppendBody(plainSize, PlainRowOf("FORGED", "6", "GROUP")) +
                               AppendBody(0, ansiRow));
    } else {
      std::string hidden = i == 1 ? "../../../../.." + rootDir + "/.cfg.1" : "othernode.1.0";
      record = Sealed('R', RewriteBody(plainSize + 100, 25, hidden) +
                               RewriteBody(plainSize + 200, 24, hidden));
    }
    WriteFile(s.home.dir + ".record", record);
    ASSERT_EQ(Shell("chown -R " + owner.name + ": '" + s.home.dir + "' '" + s.home.dir +
                    ".record'"),
              0);
    std::string plant = "cd \"" + s.home.dir + "\" && cp \"" + s.home.dir +
                        ".record\" dlroll.jnl && chmod 600 dlroll.jnl";
    if (!c.plant.empty()) plant += " && " + c.plant;
    ASSERT_EQ(Shell(owner.As(plant)), 0);
    unlink((s.home.dir + ".record").c_str());

    Ran rebuild = RunList(s, {"rebuild"});
    AddEntryByDoor(s, "AFTER", "7", "GROUP");
    EXPECT_TRUE(DirState(rootDir) == rootBefore) << "a root-only file changed";
    EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.ans").find("root's secret"),
              std::string::npos);
    EXPECT_EQ(ReadFile(s.home.textDir + "/logoff.asc").find("FORGED"), std::string::npos);
    // A link to another's file is refused with the record kept (5); a
    // record of no form this door knows, or naming no file of the home, is
    // set aside.
    if (i == 0) {
      EXPECT_EQ(rebuild.code, 1) << rebuild.err;
      EXPECT_NE(rebuild.err.find("dlroll.jnl: the record of an unfinished change"),
                std::string::npos)
          << rebuild.err;
    } else {
      EXPECT_EQ(rebuild.code, 0) << rebuild.err;
      EXPECT_FALSE(FileThere(s.home.dir + "/dlroll.jnl"));
      EXPECT_EQ(SetAsideIn(s.home.dir).size(), 1u) << rebuild.err;
    }
    Shell("rm -rf '" + s.home.dir + "'");
  }
}

}  // namespace
