#pragma once
// A fresh directory for each test, reachable as drive T:, with helpers to
// put files there and look at them afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/scratch_home.h"

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Make();
    ASSERT_FALSE(scratch_.dir().empty()) << "no temporary directory";
    dir_ = scratch_.dir();
    env_.Set("DIALROLL_DRIVE_T", dir_);
    oldUmask_ = umask(022);
  }

  void TearDown() override {
    umask(oldUmask_);
    env_.Restore();
    scratch_.Remove();
  }

  std::string Host(const std::string& relative) const {
    return dir_ + "/" + relative;
  }

  void PutFile(const std::string& relative, const std::string& bytes,
               mode_t mode = 0644) const {
    // The temporary stream closes at the end of this statement, so the bytes are written before a
    // mode without write permission is set.
    std::ofstream(Host(relative), std::ios::binary) << bytes;
    chmod(Host(relative).c_str(), mode);
  }

  void MakeDir(const std::string& relative) const {
    mkdir(Host(relative).c_str(), 0755);
  }

  std::string FileBytes(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  mode_t Mode(const std::string& relative) const {
    // Zeroed so that a missing file gives mode 0.
    struct stat st = {};
    stat(Host(relative).c_str(), &st);
    return st.st_mode & 07777;
  }

  // The names in a directory of the fixture, sorted.
  std::vector<std::string> Entries(const std::string& relative = "") const {
    std::vector<std::string> names;
    if (DIR* d = opendir(relative.empty() ? dir_.c_str()
                                          : Host(relative).c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    // readdir promises no order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchHome scratch_{"dialroll_files_"};
  std::string dir_;
  // What the test sets for itself (drives, PCEXPRESS...), given back at
  // its end with drive T:.
  SavedEnvironment& env_ = scratch_.env;

 private:
  mode_t oldUmask_ = 0;
};

// Runs `body` in a forked child and gives its exit code (-1 when it did not
// exit normally).
template <typename Body>
int ExitCodeOfChild(Body body) {
  pid_t pid = fork();
  // The exit status carries only the low 8 bits of the body's result.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
