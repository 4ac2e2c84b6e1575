#pragma once
// What "nothing changed" compares in a BBS home: every entry of the home
// and of its text directory with its bytes, owner, group, mode and file
// (a symbolic link as its target's name). The console's run directory,
// which a launch puts in the home, is no file of the board's, nor is the
// nodes' lock file, which every writer creates when it is missing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "e2e/door_process.h"

inline std::map<std::string, std::string> DirectorySnapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == "run" || name == "dlroll.lck") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string state = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) +
                        " " + std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      char target[512] = {};
      state += "-> " + std::string(target, readlink(path.c_str(), target, sizeof target - 1));
    } else if (S_ISREG(st.st_mode)) {
      state += std::to_string(st.st_ino) + " " + ReadFile(path);
    }
    entries[name] = state;
  }
  closedir(d);
  return entries;
}

struct HomeSnapshot {
  std::map<std::string, std::string> home, text;
  bool operator==(const HomeSnapshot&) const = default;
};

inline HomeSnapshot SnapshotOf(const BbsHome& h) {
  return {DirectorySnapshot(h.dir), DirectorySnapshot(h.textDir)};
}
