#pragma once
// A fuzz target's scratch directory, which drive T: names, and its files.
// Made once when the target starts and emptied and removed when it ends.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "fuzz_support.h"

inline std::string gScratchDir;

inline std::string Host(const char* name) { return gScratchDir + "/" + name; }

inline void PutFile(const char* name, const std::string& bytes) {
  int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0, "can't create %s", name);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "can't write %s", name);
  close(fd);
}

inline std::string FileBytes(const char* name) {
  std::string bytes;
  int fd = open(Host(name).c_str(), O_RDONLY);
  FUZZ_CHECK(fd >= 0, "can't open %s", name);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// Every name in the scratch directory.
inline std::set<std::string> Names() {
  std::set<std::string> names;
  DIR* d = opendir(gScratchDir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// Makes the directory (in /dev/shm where it can, so the target's many
// writes stay in memory), named after `tag`, as drive T:.
inline void MakeScratchDir(const char* tag) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/dialroll_fuzz_" + tag + "_XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
  gScratchDir = pattern;
  setenv("DIALROLL_DRIVE_T", gScratchDir.c_str(), 1);
  std::atexit([] {
    for (const std::string& name : Names()) unlink((gScratchDir + "/" + name).c_str());
    rmdir(gScratchDir.c_str());
  });
}
