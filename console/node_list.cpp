#include "console/node_list.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/node_link.h"
#include "platform/console_socket.h"

namespace {

// The suffixes of the sockets in `dir`, numbers in their order first.
std::vector<std::string> SocketSuffixes(const std::string& dir) {
  std::vector<std::string> suffixes;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return suffixes;
  const std::string prefix = "node", ending = ".sock";
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < prefix.size() + ending.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    suffixes.push_back(name.substr(prefix.size(), name.size() - prefix.size() - ending.size()));
  }
  closedir(d);
  auto key = [](const std::string& s) {
    bool number = !s.empty() && s.size() < 10 &&
                  std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::make_pair(number ? std::atol(s.c_str()) : 1L << 40, s);
  };
  std::sort(suffixes.begin(), suffixes.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  return suffixes;
}

// "A, B" or "A and B": the directories looked in, for the sysop.
std::string Places(const std::vector<std::string>& dirs) {
  std::string text;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += i + 1 == dirs.size() ? " and " : ", ";
    text += dirs[i];
  }
  return text;
}

void PrintRow(const NodeListing& l) {
  std::string name = CallerNameUtf8(l.callerName);
  // printf pads by bytes; the name is padded by characters.
  size_t shown = 0;
  for (char c : name) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown < 31) name.append(31 - shown, ' ');
  std::printf("%-6s %-8u %s %5d  %s\n", l.suffix.empty() ? "-" : l.suffix.c_str(), l.pid,
              name.c_str(), l.minutesLeft, NodeDoingName(l.doing));
}

}  // namespace

int ListNodes() {
  RunDirs found = TrustedRunDirs();
  std::vector<std::string> looked;
  int rows = 0;
  for (const RunDir& dir : found.dirs) {
    if (dir.state != RunDirState::Again) looked.push_back(dir.path);
    if (dir.state != RunDirState::Trusted) continue;
    for (const std::string& suffix : SocketSuffixes(dir.path)) {
      NodeLink link;
      std::string why;
      if (!OpenNodeLink(dir.path, suffix, link, why)) continue;  // gone, or not ours
      close(link.fd);
      if (rows++ == 0)
        std::printf("%-6s %-8s %-31s %5s  %s\n", "NODE", "PID", "CALLER", "LEFT", "DOING");
      PrintRow(link.listing);
    }
  }
  if (rows == 0) std::printf("No node is running (looked in %s).\n", Places(looked).c_str());
  bool written = std::fflush(stdout) == 0;
  return written && !found.untrusted ? 0 : 1;
}
