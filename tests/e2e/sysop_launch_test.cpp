// A sysop's way from an empty directory to a caller's entry, as the README
// gives it: dialroll-setup makes the home, and a BBS that starts its doors
// on a pseudo-terminal runs the door with the caller as its standard input
// and output (DIALROLL_COM1=fd:0).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/door_process.h"
#include "e2e/sample_home.h"
#include "records.h"

namespace {

// dialroll-setup with `args`, in the environment the door gets; `through`
// is a command that runs it (e.g. prlimit with its limits).
Ran RunSetup(const BbsHome& home, const std::string& args,
             const std::string& through = "") {
  return RunShellIn(home.dir, "env -i DIALROLL_RUN_DIR='" + home.dir + "/run' " + through +
                                   " '" + DIALROLL_BIN_DIR + "/dialroll-setup' " + args);
}

// Setup's lines on standard error that are problems, not warnings.
std::string Problems(const std::string& err) {
  std::string problems;
  for (size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    if (!line.starts_with("dialroll-setup: warning: ")) problems += line + "\n";
  }
  return problems;
}

class SysopLaunch : public ::testing::Test {
 protected:
  BbsHome home = MakeBbsHome();
  std::string homeArgs = "'" + home.dir + "' '" + home.textDir + "'";
  ~SysopLaunch() override { std::system(("rm -rf '" + home.dir + "'").c_str()); }
};

TEST_F(SysopLaunch, SetupThenADoorOnThePseudoTerminalOfTheBbs) {
  Ran setup = RunSetup(home, homeArgs);
  ASSERT_EQ(setup.code, 0) << setup.out << setup.err;
  EXPECT_EQ(Problems(setup.err), "");
  EXPECT_NE(setup.out.find(home.dir + " is ready for the door"), std::string::npos) << setup.out;
  CallerRecord caller;
  caller.baud = 38400;
  WriteFile(home.dir + "/pcedoor.da2", DoorInfoBytes(caller));  // the BBS's part

  DoorLaunch launch;
  launch.env = {{"PCEXPRESS", home.dir}, {"DIALROLL_RUN_DIR", home.dir + "/run"}};
  launch.args = {"2"};
  launch.workDir = home.dir;
  // The caller is on the BBS's pseudo-terminal.
  DoorProcess d = StartDoorWithCallerOnStandardIo(launch, "fd:0");

  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.caller << d.errors;
  SendFromCaller(d, "Pty Board\r");
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
  SendFromCaller(d, "555-0100\rNowhere\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;  // which also hangs the line up

  // Each prompt and each echo reached the caller once: the local screen
  // did not go onto the line too.
  EXPECT_EQ(Count(d.caller, "ENTER BBS NAME"), 1u) << d.caller;
  EXPECT_EQ(Count(d.caller, "Pty Board"), 1u) << d.caller;
  EXPECT_EQ(d.screen, "");
  std::string row = "| Pty Board                  | 555-0100              | Nowhere                |\r\n";
  EXPECT_EQ(ReadFile(home.dir + "/dlroll.!sc"), row);
  EXPECT_NE(ReadFile(home.textDir + "/logoff.asc").find(row), std::string::npos);
  EXPECT_NE(ReadFile(home.textDir + "/logoff.ans").find("Pty Board"), std::string::npos);
}

TEST_F(SysopLaunch, SetupNeverChangesAnExistingConfigurationAndShowsItsDirectory) {
  std::string config = ConfigBytes(home.textDir + "/") + "rest of the BBS's records";
  WriteFile(home.dir + "/express.cf0", config);
  mkdir((home.dir + "/elsewhere").c_str(), 0755);
  Ran setup = RunSetup(home, "'" + home.dir + "' '" + home.dir + "/elsewhere'");
  EXPECT_EQ(setup.code, 0) << setup.err;
  EXPECT_EQ(ReadFile(home.dir + "/express.cf0"), config);
  EXPECT_NE(setup.out.find("names the text directory " + home.textDir + "/"), std::string::npos)
      << setup.out;
}

TEST_F(SysopLaunch, SetupNamesEachProblemOnALineAndSaysTheHomeIsNotReady) {
  WriteFile(home.dir + "/dlroll.!sc", "");
  chmod((home.dir + "/dlroll.!sc").c_str(), 0444);
  rmdir(home.textDir.c_str());
  Ran setup = RunSetup(home, homeArgs);
  EXPECT_EQ(setup.code, 1);
  std::string problems = Problems(setup.err);
  EXPECT_EQ(Count(problems, "\n"), 2u) << setup.err;
  EXPECT_EQ(Count(problems, "dialroll-setup: "), 2u) << setup.err;
  EXPECT_NE(setup.err.find("text/ does not exist; express.cf0 not written"), std::string::npos);
  EXPECT_NE(setup.err.find("dlroll.!sc is read-only"), std::string::npos);
  EXPECT_NE(setup.out.find("is not ready for the door"), std::string::npos);
  EXPECT_FALSE(FileThere(home.dir + "/express.cf0"));
}

TEST_F(SysopLaunch, SetupCutShortByAFileSizeLimitLeavesNoPartOfTheConfiguration) {
  Ran setup = RunSetup(home, homeArgs, "/usr/bin/prlimit --fsize=4096");
  EXPECT_EQ(setup.code, 1);
  EXPECT_NE(setup.err.find("express.cf0: File too large"), std::string::npos) << setup.err;
  EXPECT_FALSE(FileThere(home.dir + "/express.cf0"));
}

TEST_F(SysopLaunch, SetupWithoutItsTwoArgumentsShowsItsUsage) {
  Ran setup = RunSetup(home, "'" + home.dir + "'");
  EXPECT_EQ(setup.code, 2);
  EXPECT_TRUE(setup.err.starts_with("Usage: dialroll-setup HOME TEXTDIR")) << setup.err;
  EXPECT_FALSE(FileThere(home.dir + "/express.cf0"));
}

}  // namespace
