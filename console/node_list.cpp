/*
 * Prints one row for each node that answers, or a sentence naming the places searched when none
 * does. ListNodes takes the directories from TrustedRunDirs, gets the suffixes from the socket
 * file names, and opens each node just long enough to receive its listing. Nodes are handled one
 * after another, so a silent door delays the rows behind it. Trouble with trust doesn't stop the
 * search but shows in the exit code.
 */
#include "console/node_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/node_link.h"
#include "platform/charset/cp437.h"
#include "platform/files/descriptors.h"
#include "platform/files/file_owner.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"
#include "platform/terminal/drawing_filter.h"

namespace {

constexpr const char* kEveryUsersDirs = "/run/user/<uid>/dialroll and /tmp/dialroll-<uid>";

// The suffixes of the sockets in `dir`, numbers in their order first.
std::vector<std::string> SocketSuffixes(const std::string& dir) {
  std::vector<std::string> suffixes;
  const std::string prefix = "node", ending = ".sock";
  for (const std::string& name : DirectoryNames(dir)) {
    // The length test must come first: for the name "node" the subtraction 4 - 5 would wrap round
    // and compare() would throw. "node12.sock" has 11 characters, so 11 - 4 - 5 = 2 are kept,
    // "12".
    if (name.size() < prefix.size() + ending.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    suffixes.push_back(name.substr(prefix.size(), name.size() - prefix.size() - ending.size()));
  }
  // Sorts by value, then by text: "2" comes before "10", and "01" before "1". At most nine digits
  // count as a number, which keeps atol in range; all other suffixes share 1L << 40 and so follow
  // the numbers in text order.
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
    // Only the last join is " and ", so three directories read "A, B and C".
    if (i > 0) text += i + 1 == dirs.size() ? " and " : ", ";
    text += dirs[i];
  }
  return text;
}

// The process id and the user are the listener's (SO_PEERCRED): any user
// may serve a node of the BBS's number and claim another process.
void PrintRow(const NodeLink& link) {
  const NodeListing& l = link.listing;
  std::string name = ShownCp437(l.callerName);
  std::string suffix = l.suffix.empty() ? "-" : ShownSafely(l.suffix);
  // printf pads by bytes; the name is padded by characters.
  size_t shown = 0;
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx): "é" is two bytes, C3 A9, but
  // adds one. The 31 below must match the CALLER column of the heading in ListNodes; longer names
  // are not cut.
  for (char c : name) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown < 31) name.append(31 - shown, ' ');
  std::string user = ShownSafely(UserName(link.user));
  std::printf("%-6s %-8d %-8s %s %5d  %s\n", suffix.c_str(), static_cast<int>(link.pid),
              user.c_str(), name.c_str(), l.minutesLeft, NodeDoingName(l.doing));
}

}  // namespace

int ListNodes() {
  RunDirs found = TrustedRunDirs();
  std::vector<std::string> looked;
  bool refused = false;
  int rows = 0;
  for (size_t i = 0; i < found.dirs.size(); ++i) {
    const RunDir& dir = found.dirs[i];
    // Missing and untrusted directories are named too, since they were looked in; other users' are
    // covered by the pattern added below.
    if (dir.state != RunDirState::Again && i < found.ownDirs) looked.push_back(dir.path);
    if (dir.state != RunDirState::Trusted) continue;
    for (const std::string& suffix : SocketSuffixes(dir.path)) {
      NodeLink link;
      HostFailure failure;
      if (!OpenNodeLink(dir, suffix, link, failure)) {  // gone, not ours, or nobody's to trust
        // Only a node of the wrong user is reported and changes the exit code. One that has gone,
        // is busy or stays silent is left out without a word.
        if (link.untrusted) ToolDiagnostic(kConsoleProgram, failure.why);
        refused = refused || link.untrusted;
        continue;
      }
      // The row needs only what `link` already holds, so the door's console place is given back
      // before printing.
      CloseDescriptor(link.fd);
      if (rows++ == 0)
        std::printf("%-6s %-8s %-8s %-31s %5s  %s\n", "NODE", "PID", "USER", "CALLER", "LEFT",
                    "DOING");
      PrintRow(link);
    }
  }
  if (rows == 0) {
    std::string places = Places(looked);
    if (found.everyUser) places += ", and in every user's " + std::string(kEveryUsersDirs);
    std::printf("No node is running (looked in %s).\n", places.c_str());
  }
  // Output may still be buffered, so a failed write, as on a full disk, may show only here.
  // Finding no node is still success.
  bool written = std::fflush(stdout) == 0;
  return written && !found.untrusted && !refused ? 0 : 1;
}
