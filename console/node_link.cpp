#include "console/node_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/files/descriptors.h"
#include "platform/files/read_some.h"
#include "platform/files/same_file.h"
#include "platform/host/console_socket.h"
#include "platform/host/console_trust.h"
#include "platform/host/console_wait.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"

namespace {

constexpr int kAnswerWaitMs = 5000;

// Reads until the listing has come; false on the door closing (a refused
// peer is closed before a byte is sent), an error or a silent door.
bool ReadListing(NodeLink& link, std::string& why, const std::string& node) {
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    while (FrameReaderNext(link.frames, type, payload)) {
      if (type == kFrameBusy) {
        why = "node " + node + " serves as many consoles as it can; detach one and try again";
        return false;
      }
      if (type != kFrameListing) continue;
      if (DecodeListing(payload, link.listing)) return true;
      why = "node " + node + " speaks another version of the console protocol";
      return false;
    }
    bool ready = false, timedOut = false;
    std::string failure;
    if (WaitToRead(&link.fd, &ready, 1, kAnswerWaitMs, timedOut, failure) && !ready &&
        !timedOut)
      continue;  // a signal came
    if (timedOut) {
      why = "node " + node + " does not answer";
      return false;
    }
    char bytes[4096];
    StreamRead n;
    bool read = ReadSome(link.fd, bytes, sizeof bytes, n, failure);
    if (read && !n.ended && n.got == 0) continue;
    if (!read || n.ended) {
      why = "node " + node +
            " refused this console: only the door's own user and root may attach";
      return false;
    }
    FrameReaderFeed(link.frames, bytes, n.got);
  }
}

// Before a byte is read or sent: the process listening on the socket must
// run as the directory's owner; anybody else's is no node of that user's.
bool RunsAsOwner(NodeLink& link, const RunDir& dir, const std::string& path, std::string& why) {
  uid_t listener = 0;
  if (ListenerOf(link.fd, listener, link.pid) && listener == dir.owner) {
    link.user = listener;
    return true;
  }
  link.untrusted = true;
  why = "not trusted: " + path + " is served by uid " + std::to_string(listener) +
        ", not by uid " + std::to_string(dir.owner) + " who owns " + dir.path;
  return false;
}

}  // namespace

RunDirs TrustedRunDirs() {
  RunDirs found;
  std::vector<std::string> paths = ConsoleRunDirsToSearch();
  found.ownDirs = paths.size();
  if (EffectiveUserId() == 0 && !RunDirNamed()) {
    found.everyUser = true;
    for (std::string& dir : EveryUsersRunDirs()) paths.push_back(std::move(dir));
  }
  std::vector<FileIdentity> seen;
  for (const std::string& dir : paths) {
    RunDir& d = found.dirs.emplace_back(RunDir{dir});
    FileIdentity identity;
    HostFailure unseen;
    bool there = IdentityAt(dir, identity, unseen);
    if (!there && unseen.missing) continue;
    if (there) {
      if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
        d.state = RunDirState::Again;
        continue;
      }
      seen.push_back(identity);
    }
    d.owner = RunDirOwnerWanted(dir);
    std::string unsafe;
    if (!ConsoleTrustsRunDir(dir, d.owner, unsafe)) {
      ToolDiagnostic(kConsoleProgram, unsafe);
      d.state = RunDirState::Untrusted;
      found.untrusted = true;
      continue;
    }
    d.state = RunDirState::Trusted;
  }
  return found;
}

bool OpenNodeLink(const RunDir& dir, const std::string& suffix, NodeLink& link,
                  std::string& why) {
  std::string path = ConsoleSocketPath(dir.path, suffix);
  if (path.empty()) {
    why = "no such node: " + suffix;
    return false;
  }
  link.absent = false;
  HostFailure failure;
  if (!ConnectToConsoleSocket(path, link.fd, failure)) {
    link.fd = -1;
    link.absent = failure.missing || failure.refused;
    if (failure.missing) {
      why = "no " + path;
    } else if (failure.refused) {
      why = "its door left " + path + " behind";
    } else {
      why = "cannot reach node " + suffix + " at " + path + ": " + failure.why;
    }
    return false;
  }
  if (!RunsAsOwner(link, dir, path, why)) {
    CloseDescriptor(link.fd);
    link.fd = -1;
    return false;
  }
  if (ReadListing(link, why, suffix)) return true;
  CloseDescriptor(link.fd);
  link.fd = -1;
  return false;
}
