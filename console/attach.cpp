#include "console/attach.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/node_link.h"
#include "platform/files/descriptors.h"
#include "platform/host/console_tool_wait.h"
#include "platform/host/machine_clock.h"
#include "platform/host/program_usage.h"
#include "platform/host/sysop_terminal.h"
#include "platform/host/this_process.h"
#include "platform/terminal/drawing_filter.h"
#include "platform/wire/console_protocol.h"

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]
// After the end of a non-terminal input, the drawing that its keys caused
// is still taken until the door has been quiet this long (at most kMaxLinger).
constexpr int kQuietMs = 300;
constexpr int kMaxLingerMs = 3000;

constexpr int kKeysFd = 0;     // standard input
constexpr int kDrawingFd = 1;  // standard output

// The drawing's terminal and its size (TIOCGWINSZ); a resize (SIGWINCH)
// is told to the door, which draws the screen for it (on one smaller than
// 80 x 25, what fits and a note on its last row). The size frame's payload
// is empty (80 x 25) when the drawing goes to no terminal.
std::string SizePayload() {
  int rows, cols;
  return TerminalSize(kDrawingFd, rows, cols) ? EncodeTerminalSize(rows, cols) : "";
}

struct Session {
  NodeLink link;
  std::string node;
  std::string dir;  // where its socket is
  bool keysFromTerminal = false;
  bool inputOpen = true;
  DrawingFilter filter;  // only what the door's renderer writes gets through
  std::string drawing;   // what one read of the socket draws
};

// Leaves the drawing's last colours and row behind before a closing line.
// Gives the terminal back with the cursor below the 25 rows of the door's
// screen, which stay as they were. On a smaller terminal the cursor goes
// to its last row, and the note there is wiped.
void LeaveScreen() {
  GiveTerminalBack();
  std::string below = "\n";
  int rows, cols;
  if (IsTerminal(kDrawingFd)) below = "\x1b[0m\x1b[25;1H\r\n";
  if (IsTerminal(kDrawingFd) && TerminalSize(kDrawingFd, rows, cols) && (rows < 25 || cols < 80))
    below = "\x1b[0m\x1b[" + std::to_string(rows) + ";1H\x1b[2K";
  WriteAll(kDrawingFd, below.data(), below.size());
}

void Say(const std::string& text) {
  LeaveScreen();
  std::string line = text + "\n";
  WriteAll(kDrawingFd, line.data(), line.size());
}

bool SendFrame(Session& s, uint8_t type, std::string_view payload) {
  std::string frame;
  AppendFrame(frame, type, payload);
  return WriteAll(s.link.fd, frame.data(), frame.size());
}

bool SendKeys(Session& s, const char* bytes, size_t n) {
  return n == 0 || SendFrame(s, kFrameKeys, std::string_view(bytes, n));
}

enum class Outcome { Going, Detached, DoorEnded, Lost };

// Hands the door's frames on, the drawing of all that came in one write;
// the door's end gives its exit code.
Outcome TakeFrames(Session& s, int& exitCode) {
  char bytes[65536];
  StreamRead n;
  HostFailure failure;
  if (!ReadSome(s.link.fd, bytes, sizeof bytes, n, failure) || n.ended) return Outcome::Lost;
  if (n.got == 0) return Outcome::Going;
  FrameReaderFeed(s.link.frames, bytes, n.got);
  uint8_t type = 0;
  std::string payload;
  Outcome o = Outcome::Going;
  while (o == Outcome::Going && FrameReaderNext(s.link.frames, type, payload)) {
    if (type == kFrameDraw) {
      FilterDrawing(s.filter, payload, s.drawing);
    } else if (type == kFrameEnd && !payload.empty()) {
      exitCode = static_cast<uint8_t>(payload[0]);
      o = Outcome::DoorEnded;
    }
  }
  WriteAll(kDrawingFd, s.drawing.data(), s.drawing.size());
  s.drawing.clear();
  return o;
}

// Passes on what was typed; Ctrl-] on a terminal detaches.
Outcome TakeKeys(Session& s) {
  char bytes[4096];
  StreamRead n;
  HostFailure failure;
  if (!ReadSome(kKeysFd, bytes, sizeof bytes, n, failure) || n.ended) {
    s.inputOpen = false;
    return s.keysFromTerminal ? Outcome::Detached : Outcome::Going;
  }
  if (n.got == 0) return Outcome::Going;
  size_t length = n.got;
  if (s.keysFromTerminal) {
    const char* detach = static_cast<const char*>(std::memchr(bytes, kDetachKey, length));
    if (detach != nullptr) {
      SendKeys(s, bytes, static_cast<size_t>(detach - bytes));
      return Outcome::Detached;
    }
  }
  return SendKeys(s, bytes, length) ? Outcome::Going : Outcome::Lost;
}

Outcome RunSession(Session& s, int& exitCode) {
  int64_t lingerEnd = 0;
  for (;;) {
    int timeout = -1;
    if (!s.inputOpen) {
      if (lingerEnd == 0) lingerEnd = MonotonicClockMs() + kMaxLingerMs;
      int64_t left = lingerEnd - MonotonicClockMs();
      if (left <= 0) return Outcome::Detached;
      timeout = static_cast<int>(left < kQuietMs ? left : kQuietMs);
    }
    int fds[2] = {s.link.fd, s.inputOpen ? kKeysFd : -1};
    bool ready[2], timedOut = false;
    HostFailure failure;
    bool waited = WaitToRead(fds, ready, 2, timeout, timedOut, failure);
    if (TakeResize() && !SendFrame(s, kFrameResize, SizePayload())) return Outcome::Lost;
    if (!waited) continue;
    if (timedOut) return Outcome::Detached;  // input ended, the door is quiet
    Outcome o = Outcome::Going;
    if (ready[0]) o = TakeFrames(s, exitCode);
    if (o == Outcome::Going && ready[1]) o = TakeKeys(s);
    if (o != Outcome::Going) return o;
  }
}

// A node that answers at the suffix: its link and where.
struct LiveNode {
  NodeLink link;
  std::string dir;
};

// "bbs's in /tmp/dialroll-1001 and mallory's in /tmp/dialroll-1002"
std::string Whose(const std::vector<LiveNode>& nodes) {
  std::string text;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += i + 1 == nodes.size() ? " and " : ", ";
    text += NamedUser(nodes[i].link.user) + "'s in " + nodes[i].dir;
  }
  return text;
}

// Says why no node of `wanted` was taken from those that answered.
void RefuseOthers(const Session& s, const NodeUser& wanted, const std::vector<LiveNode>& live) {
  if (wanted.named) {
    ToolDiagnostic(kConsoleProgram,
                   "node " + s.node + " is not " + wanted.name + "'s: it is " + Whose(live));
  } else {
    std::string other = NamedUser(live.front().link.user);
    ToolDiagnostic(kConsoleProgram,
                   "node " + s.node + " is another user's: it is " + Whose(live) +
                       "; to attach to it, name its user: dialroll-console --user " + other + " " +
                       s.node + ", or DIALROLL_USER=" + other);
  }
}

// Connects to node s.node of the user `wanted`. Root's search of every
// user's directories looks in all of them, and a failure in one does not
// keep root from the node in another; any user may start a node of the
// BBS's suffix in a directory of his own, so root takes only a node of
// the user named (or its own), and only when one directory has it. Where
// none answers, says what each place held.
bool OpenLiveNode(Session& s, const NodeUser& wanted) {
  RunDirs found = TrustedRunDirs();
  std::string places;
  std::vector<LiveNode> live, ofWanted;
  bool failed = false;
  for (const RunDir& dir : found.dirs) {
    HostFailure failure;
    if (dir.state == RunDirState::Again) continue;
    if (dir.state == RunDirState::Missing) failure.why = "no " + dir.path;
    if (dir.state == RunDirState::Untrusted) failure.why = dir.path + " not trusted";
    if (dir.state == RunDirState::Trusted) {
      NodeLink link;
      if (OpenNodeLink(dir, s.node, link, failure)) {
        live.push_back({link, dir.path});
        if (link.user == wanted.uid) ofWanted.push_back(live.back());
        if (!found.everyUser) break;
        continue;
      }
      if (!link.absent) {
        ToolDiagnostic(kConsoleProgram, failure.why);
        if (!found.everyUser) return false;
        failed = true;
        continue;
      }
    }
    places += (places.empty() ? "" : "; ") + failure.why;
  }
  for (const LiveNode& node : live) {
    if (ofWanted.size() != 1 || node.link.fd != ofWanted.front().link.fd)
      CloseDescriptor(node.link.fd);
  }
  if (ofWanted.size() == 1) {
    s.link = ofWanted.front().link;
    s.dir = ofWanted.front().dir;
    return true;
  }
  if (ofWanted.size() > 1) {
    ToolDiagnostic(kConsoleProgram, "node " + s.node + " answers in more than one directory: " +
                                        Whose(ofWanted) + "; name the one meant with DIALROLL_RUN_DIR");
  } else if (!live.empty()) {
    RefuseOthers(s, wanted, live);
  } else if (!failed) {
    ToolDiagnostic(kConsoleProgram, "node " + s.node + " is not running (" + places + ")");
  }
  return false;
}

}  // namespace

int AttachToNode(const char* suffix, const NodeUser& wanted) {
  IgnoreBrokenPipes();
  Session s;
  s.node = suffix;
  if (!OpenLiveNode(s, wanted)) return 1;
  ToolDiagnostic(kConsoleProgram, "attaching to node " + s.node + ", " + NamedUser(s.link.user) +
                                      "'s (process " + std::to_string(s.link.pid) + " in " + s.dir +
                                      ")");
  // SIGWINCH comes only during the console tool's ppoll, so that none is missed.
  WatchResizes();
  if (!SendFrame(s, kFrameAttach, SizePayload())) {
    ToolDiagnostic(kConsoleProgram, "node " + s.node + " went away");
    return 1;
  }
  s.keysFromTerminal = IsTerminal(kKeysFd);
  if (s.keysFromTerminal) MakeTerminalRaw();

  int exitCode = 0;
  Outcome o = RunSession(s, exitCode);
  CloseDescriptor(s.link.fd);
  switch (o) {
    case Outcome::DoorEnded:
      Say("node " + s.node + " ended, exit code " + std::to_string(exitCode));
      return 0;
    case Outcome::Detached:
      Say("detached from node " + s.node + "; its door runs on");
      return 0;
    default:
      LeaveScreen();
      ToolDiagnostic(kConsoleProgram, "node " + s.node + " went away without saying it ended");
      return 1;
  }
}
