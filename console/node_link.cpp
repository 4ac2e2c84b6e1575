/*
 * Finds the directories whose sockets may be used and opens a connection to one node, up to the
 * listing its door sends. TrustedRunDirs comes first and gives each path a state and, once judged,
 * the owner its nodes must run as. OpenNodeLink does not look at that state, so its caller must
 * pass only a Trusted directory. It connects, has RunsAsOwner compare the listening process with
 * the owner, and only then lets ReadListing fill the link.
 */
#include "console/node_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/files/descriptors.h"
#include "platform/host/console_socket.h"
#include "platform/host/console_tool_trust.h"
#include "platform/host/console_tool_wait.h"
#include "platform/host/program_usage.h"
#include "platform/host/user_accounts.h"

namespace {

// Limits one wait, not the whole exchange: ReadListing starts it anew on each turn of its loop.
constexpr int kAnswerWaitMs = 5000;

// Reads until the listing has come; false on the door closing (a refused
// peer is closed before a byte is sent), an error or a silent door.
bool ReadListing(NodeLink& link, HostFailure& failure, const std::string& node) {
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    // Frames already buffered are used up before the next wait, as one read may bring several. On
    // success the loop stops at the listing, so frames that came behind it stay in link.frames for
    // the link's holder.
    while (FrameReaderNext(link.frames, type, payload)) {
      if (type == kFrameBusy) {
        failure.why =
            "node " + node + " serves as many consoles as it can; detach one and try again";
        return false;
      }
      if (type != kFrameListing) continue;
      if (DecodeListing(payload, link.listing)) return true;
      failure.why = "node " + node + " speaks another version of the console protocol";
      return false;
    }
    bool ready = false, timedOut = false;
    HostFailure unasked;  // a failed wait or read ends the look as a refusal does
    if (WaitToRead(&link.fd, &ready, 1, kAnswerWaitMs, timedOut, unasked) && !ready &&
        !timedOut)
      continue;  // a signal came (EINTR)
    if (timedOut) {
      failure.why = "node " + node + " does not answer";
      return false;
    }
    char bytes[4096];
    StreamRead n;
    bool read = ReadSome(link.fd, bytes, sizeof bytes, n, unasked);
    // Nothing was there to read although the connection is still open, so this is no refusal and
    // the wait starts again.
    if (read && !n.ended && n.got == 0) continue;
    if (!read || n.ended) {
      failure.why = "node " + node +
            " refused this console: only the door's own user and root may attach";
      return false;
    }
    FrameReaderFeed(link.frames, bytes, n.got);
  }
}

// Before a byte is read or sent: the process listening on the socket must
// run as the directory's owner (SO_PEERCRED); anybody else's is no node of
// that user's.
bool RunsAsOwner(NodeLink& link, const RunDir& dir, const std::string& path, HostFailure& failure) {
  uid_t listener = 0;
  // A failed lookup counts like a wrong owner; link.user is set only when both tests pass.
  if (ListenerOf(link.fd, listener, link.pid) && listener == dir.owner) {
    link.user = listener;
    return true;
  }
  link.untrusted = true;
  failure.why = "not trusted: " + path + " is served by uid " + std::to_string(listener) +
        ", not by uid " + std::to_string(dir.owner) + " who owns " + dir.path;
  return false;
}

}  // namespace

RunDirs TrustedRunDirs() {
  RunDirs found;
  std::vector<std::string> paths = ConsoleRunDirsToSearch();
  // Taken before other users' directories are appended. Each path gets one entry in `dirs`,
  // skipped ones included, so ListNodes can tell this user's own places by an index below this
  // count.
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
    // The entry keeps its initial state, Missing. A path that can't be looked at for another
    // reason goes on to be judged below.
    if (!there && unseen.missing) continue;
    if (there) {
      if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
        d.state = RunDirState::Again;
        continue;
      }
      // Remembered before the directory is judged, so a second name for an untrusted one becomes
      // Again and is not reported twice.
      seen.push_back(identity);
    }
    d.owner = RunDirOwnerWanted(dir);
    HostFailure unsafe;
    if (!ConsoleTrustsRunDir(dir, d.owner, unsafe)) {
      ToolDiagnostic(kConsoleProgram, unsafe.why);
      d.state = RunDirState::Untrusted;
      found.untrusted = true;
      continue;
    }
    d.state = RunDirState::Trusted;
  }
  return found;
}

// On true the caller owns link.fd and must close it; any failure after the connection closes it
// here and puts back -1.
bool OpenNodeLink(const RunDir& dir, const std::string& suffix, NodeLink& link,
                  HostFailure& failure) {
  std::string path = ConsoleSocketPath(dir.path, suffix);
  if (path.empty()) {
    failure.why = "no such node: " + suffix;
    return false;
  }
  link.absent = false;
  HostFailure connect;
  if (!ConnectToConsoleSocket(path, link.fd, connect)) {
    link.fd = -1;
    // Either no socket is there or nobody listens on it. Other errors leave this false, because
    // they don't show that the door is gone.
    link.absent = connect.missing || connect.refused;
    if (connect.missing) {
      failure.why = "no " + path;
    } else if (connect.refused) {
      failure.why = "its door left " + path + " behind";
    } else {
      failure.why = "cannot reach node " + suffix + " at " + path + ": " + connect.why;
    }
    return false;
  }
  if (!RunsAsOwner(link, dir, path, failure)) {
    CloseDescriptor(link.fd);
    link.fd = -1;
    return false;
  }
  if (ReadListing(link, failure, suffix)) return true;
  CloseDescriptor(link.fd);
  link.fd = -1;
  return false;
}
