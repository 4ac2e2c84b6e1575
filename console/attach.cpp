#include "console/attach.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "console/node_link.h"
#include "platform/wire/console_protocol.h"
#include "platform/terminal/drawing_filter.h"
#include "platform/files/write_all.h"
#include "platform/host/monotonic_clock.h"

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]
// After the end of a non-terminal input, the drawing that its keys caused
// is still taken until the door has been quiet this long (at most kMaxLinger).
constexpr int kQuietMs = 300;
constexpr int kMaxLingerMs = 3000;

// The terminal's settings, given back however the console ends.
termios savedTerminal;
volatile sig_atomic_t terminalRaw = 0;

void GiveTerminalBack() {
  if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalRaw = 0;
}

void OnEndingSignal(int sig) {
  GiveTerminalBack();
  signal(sig, SIG_DFL);
  raise(sig);
}

void MakeTerminalRaw() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios raw = savedTerminal;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) signal(sig, OnEndingSignal);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminalRaw = 1;
}

// The drawing's terminal and its size; a resize is told to the door,
// which draws the screen for it (on one smaller than 80 x 25, what fits
// and a note on its last row).
volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

bool TerminalSize(int& rows, int& cols) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

// The size frame's payload: empty (80 x 25) when the drawing goes to no
// terminal.
std::string SizePayload() {
  int rows, cols;
  return TerminalSize(rows, cols) ? EncodeTerminalSize(rows, cols) : "";
}

struct Session {
  NodeLink link;
  std::string node;
  bool keysFromTerminal = false;
  bool inputOpen = true;
  DrawingFilter filter;  // only what the door's renderer writes gets through
  std::string drawing;   // what one read of the socket draws
  sigset_t waitMask;     // the signals that may come during the wait
};

// Leaves the drawing's last colours and row behind before a closing line.
// Gives the terminal back with the cursor below the 25 rows of the door's
// screen, which stay as they were. On a smaller terminal the cursor goes
// to its last row, and the note there is wiped.
void LeaveScreen() {
  GiveTerminalBack();
  std::string below = "\n";
  int rows, cols;
  if (isatty(STDOUT_FILENO)) below = "\x1b[0m\x1b[25;1H\r\n";
  if (isatty(STDOUT_FILENO) && TerminalSize(rows, cols) && (rows < 25 || cols < 80))
    below = "\x1b[0m\x1b[" + std::to_string(rows) + ";1H\x1b[2K";
  WriteAll(STDOUT_FILENO, below.data(), below.size());
}

void Say(const std::string& text) {
  LeaveScreen();
  std::string line = text + "\n";
  WriteAll(STDOUT_FILENO, line.data(), line.size());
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
  ssize_t n = read(s.link.fd, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Outcome::Going;
  if (n <= 0) return Outcome::Lost;
  FrameReaderFeed(s.link.frames, bytes, static_cast<size_t>(n));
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
  WriteAll(STDOUT_FILENO, s.drawing.data(), s.drawing.size());
  s.drawing.clear();
  return o;
}

// Passes on what was typed; Ctrl-] on a terminal detaches.
Outcome TakeKeys(Session& s) {
  char bytes[4096];
  ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Outcome::Going;
  if (n <= 0) {
    s.inputOpen = false;
    return s.keysFromTerminal ? Outcome::Detached : Outcome::Going;
  }
  size_t length = static_cast<size_t>(n);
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
    pollfd fds[2] = {{s.link.fd, POLLIN, 0}, {s.inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    timespec wait = {timeout / 1000, (timeout % 1000) * 1000000L};
    int ready = ppoll(fds, 2, timeout < 0 ? nullptr : &wait, &s.waitMask);
    if (resized) {
      resized = 0;
      if (!SendFrame(s, kFrameResize, SizePayload())) return Outcome::Lost;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Outcome::Detached;  // input ended, the door is quiet
    Outcome o = Outcome::Going;
    if (fds[0].revents != 0) o = TakeFrames(s, exitCode);
    if (o == Outcome::Going && fds[1].revents != 0) o = TakeKeys(s);
    if (o != Outcome::Going) return o;
  }
}

// Connects to node s.node in the first directory where its door answers.
// Root's search of every user's directories looks in all of them: a
// suffix that answers in two of them is attached to in neither (another
// user may start a node of the BBS's suffix in a directory of his own),
// and a failure in one does not keep root from the node in another. Where
// none answers, says what each place held.
bool OpenLiveNode(Session& s) {
  RunDirs found = TrustedRunDirs();
  std::string places, liveIn;
  int live = 0;
  bool failed = false;
  for (const RunDir& dir : found.dirs) {
    std::string why;
    if (dir.state == RunDirState::Again) continue;
    if (dir.state == RunDirState::Missing) why = "no " + dir.path;
    if (dir.state == RunDirState::Untrusted) why = dir.path + " not trusted";
    if (dir.state == RunDirState::Trusted) {
      NodeLink link;
      if (OpenNodeLink(dir, s.node, link, why)) {
        if (live++ == 0) s.link = link;
        else close(link.fd);
        liveIn += (liveIn.empty() ? "" : ", ") + dir.path;
        if (!found.everyUser) return true;
        continue;
      }
      if (!link.absent) {
        Complain(why);
        if (!found.everyUser) return false;
        failed = true;
        continue;
      }
    }
    places += (places.empty() ? "" : "; ") + why;
  }
  if (live == 1) return true;
  if (live > 1) {
    close(s.link.fd);
    Complain("node " + s.node + " answers in more than one user's directory (" + liveIn +
             "); name the one meant with DIALROLL_RUN_DIR");
  } else if (!failed) {
    Complain("node " + s.node + " is not running (" + places + ")");
  }
  return false;
}

}  // namespace

int AttachToNode(const char* suffix) {
  signal(SIGPIPE, SIG_IGN);
  Session s;
  s.node = suffix;
  if (!OpenLiveNode(s)) return 1;
  // SIGWINCH comes only while the console waits, so that none is missed.
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &s.waitMask);
  sigdelset(&s.waitMask, SIGWINCH);
  struct sigaction sa = {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  if (!SendFrame(s, kFrameAttach, SizePayload())) {
    Complain("node " + s.node + " went away");
    return 1;
  }
  s.keysFromTerminal = isatty(STDIN_FILENO);
  if (s.keysFromTerminal) MakeTerminalRaw();

  int exitCode = 0;
  Outcome o = RunSession(s, exitCode);
  close(s.link.fd);
  switch (o) {
    case Outcome::DoorEnded:
      Say("node " + s.node + " ended, exit code " + std::to_string(exitCode));
      return 0;
    case Outcome::Detached:
      Say("detached from node " + s.node + "; its door runs on");
      return 0;
    default:
      LeaveScreen();
      Complain("node " + s.node + " went away without saying it ended");
      return 1;
  }
}
