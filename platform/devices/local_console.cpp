// The local console: the PC screen model drawn on the sysop's terminal (or
// passed through raw when standard output is no terminal), resized by
// SIGWINCH, and the sysop's keyboard (raw through tcsetattr) decoded into
// PC key codes.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/charset/cp437.h"
#include "platform/devices/local_console.h"
#include "platform/devices/process.h"
#include "platform/devices/signals.h"
#include "platform/files/descriptors.h"
#include "platform/host/sysop_terminal.h"
#include "platform/platform.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/screen_render.h"

namespace {

enum class ScreenMode { Terminal, Raw, Nowhere };

constexpr size_t kRawFlushSize = 64 * 1024;
constexpr size_t kKeyboardChunk = 256;

ScreenModel model;
ScreenPicture picture;
ScreenMode screenMode = ScreenMode::Raw;
bool dirty = false;          // the local terminal's picture is out of date
bool changed = false;        // a change since ConsoleTakeChanged last looked
std::string pending;
// Standard output may be the caller's line (fd:0, fd:1), which the door
// knows only once it has loaded the door information and opened the line.
// Until the door's first output the screen is kept but not drawn: a line
// written directly (the missing environment, an error stop) goes out as
// its characters, and nothing of the drawing does.
bool drawingHeld = true;

int keyboardFd = -1;
bool keyboardRaw = false;
bool keyboardAtEnd = false;  // read to its end, not merely let go of
KeyDecoder decoder;
int64_t lastKeyByteMs = 0;
// What the last wait saw on the keyboard, for the first read after it.
short sawEvents = 0;
bool sawKnown = false;

void MarkChanged() {
  dirty = true;
  changed = true;
}

// No echo, no line editing (ICANON), no signals from keys (ISIG), 8 bits:
// tcsetattr(TCSANOW), the old settings kept to be given back.
void MakeKeyboardRaw() {
  KeepTerminalSettings(STDIN_FILENO);
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  keyboardRaw = true;
}

void ReleaseKeyboard() {
  if (keyboardRaw) RestoreTerminalSettings(STDIN_FILENO);
  keyboardRaw = false;
}

// --- The screen's output ----------------------------------------------------
// Standard output never keeps the door waiting for good: a reader that takes
// nothing gets the send time-out, then what it did not take is dropped, and
// until it takes a whole write again nothing more is waited for (a full
// pipe still takes a few bytes now and then). Pipes and terminals are
// written through a twin of standard output (/proc/self/fd/1 opened again
// with O_NONBLOCK: an open file of its own, so that no other holder of the
// pipe sees O_NONBLOCK); a socket gets send(MSG_DONTWAIT); a regular file
// never blocks.

int screenFd = STDOUT_FILENO;
bool screenIsSocket = false;
bool screenStalled = false;

void OpenScreenOutput() {
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    screenIsSocket = true;
    return;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return;
  int twin = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (twin >= 0) {
    screenFd = twin;
    return;
  }
  KeepDescriptorFlags(STDOUT_FILENO);
  fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
}

ssize_t ScreenWriteSome(const char* bytes, size_t n) {
  if (screenIsSocket) return send(STDOUT_FILENO, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(screenFd, bytes, n);
}

// Gives false when some of the bytes were dropped. On EAGAIN it waits in
// poll(POLLOUT) up to the send time-out; a screen that stalled is not
// waited for again until it has taken a whole write.
bool ScreenWrite(const char* bytes, size_t n) {
  if (n == 0) return true;
  int64_t deadline = -1;
  while (n > 0) {
    ssize_t w = ScreenWriteSome(bytes, n);
    if (w > 0) {
      bytes += w;
      n -= static_cast<size_t>(w);
      deadline = -1;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && !screenStalled && !HangupSignalled()) {
      int64_t now = MonotonicMs();
      if (deadline < 0) deadline = now + kSendTimeoutMs;
      if (now < deadline) {
        pollfd p = {screenIsSocket ? STDOUT_FILENO : screenFd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(deadline - now));  // a signal (EINTR) ends it too
        continue;
      }
      screenStalled = true;
    }
    return false;
  }
  screenStalled = false;
  return true;
}

// --- The terminal's size ------------------------------------------------------

volatile sig_atomic_t resized = 0;

void OnResize(int) {
  int savedErrno = errno;
  resized = 1;
  WakeTheWait();
  errno = savedErrno;
}

// The picture of the terminal as it is now: empty, at the terminal's size.
// A terminal that tells no size is taken as the PC screen's.
void ResetPicture() {
  int rows = 0, cols = 0;
  if (!TerminalSize(STDOUT_FILENO, rows, cols)) rows = cols = 0;
  PictureInit(picture, rows, cols);
  dirty = true;
}

// A resize (SIGWINCH) redraws the whole screen at once (its handler writes
// to the wake pipe: the wait ends, or the next one does not sleep).
void WatchResizes() {
  struct sigaction sa = {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
}

bool FlushPending() {
  bool ok = ScreenWrite(pending.data(), pending.size());
  pending.clear();
  // A drawing cut short leaves the terminal unknown: draw it whole next.
  if (!ok && screenMode == ScreenMode::Terminal) ResetPicture();
  return ok;
}

// The direct writer's text as the terminal shows it while the drawing is
// held: every byte its CP437 character, but for bell, backspace, LF and CR.
std::string AsTerminalText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == 7 || b == 8 || b == '\n' || b == '\r') shown += c;
    else AppendUtf8(shown, Cp437ToUnicode(b));
  }
  return shown;
}

bool Render() {
  if (drawingHeld) return true;
  if (resized) {
    resized = 0;
    ResetPicture();
  }
  if (dirty) RenderScreenDiff(model, picture, pending);
  dirty = false;
  return FlushPending();
}

// Reads what the keyboard has (poll(POLLIN), then one read), no more than
// the decoder has room for.
void ReadKeyboard() {
  if (keyboardFd < 0) return;
  // A wait that just saw nothing there spares the look; one that saw input
  // does not: it may be gone by now, and a read would then block.
  bool known = sawKnown;
  sawKnown = false;
  if (known && sawEvents == 0) return;
  pollfd p = {keyboardFd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  uint8_t bytes[kKeyboardChunk];
  size_t room = static_cast<size_t>(KeyDecoderRoom(decoder));
  size_t want = room < sizeof bytes ? room : sizeof bytes;
  if (want == 0) return;
  ssize_t n = read(keyboardFd, bytes, want);
  if (n > 0) {
    KeyDecoderFeed(decoder, bytes, static_cast<size_t>(n));
    lastKeyByteMs = MonotonicMs();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    keyboardFd = -1;  // at its end no more keys come
    keyboardAtEnd = true;
    KeyDecoderFlush(decoder);
  }
}

void SettleEscape() {
  if (KeyDecoderAwaitingMore(decoder) &&
      MonotonicMs() - lastKeyByteMs >= kEscapeWaitMs)
    KeyDecoderFlush(decoder);
}

}  // namespace

void ConsoleStart() {
  ScreenInit(model);
  PictureInit(picture);
  KeyDecoderInit(decoder);
  screenMode = isatty(STDOUT_FILENO) ? ScreenMode::Terminal : ScreenMode::Raw;
  OpenScreenOutput();
  if (screenMode == ScreenMode::Terminal) {
    ResetPicture();
    WatchResizes();
  }
  keyboardFd = STDIN_FILENO;
  if (isatty(STDIN_FILENO)) MakeKeyboardRaw();
}

// Nothing owed to the local screen goes out: it would reach the caller.
void ConsoleDetachFromLine() {
  pending.clear();
  screenMode = ScreenMode::Nowhere;
  ReleaseKeyboard();
  keyboardFd = -1;
}

// The door's first output to the local screen comes once the caller's line
// is known: a local call has none, and its diagnostics go to standard error.
void ConsoleWriteChar(uint8_t byte) {
  DiagnosticsGoTo(false);
  drawingHeld = false;
  ScreenPut(model, byte);
  MarkChanged();
  if (screenMode != ScreenMode::Raw) return;
  pending.push_back(static_cast<char>(byte));
  if (pending.size() >= kRawFlushSize) FlushPending();
}

void ConsoleWriteChars(const uint8_t* bytes, size_t n) {
  DiagnosticsGoTo(false);
  drawingHeld = false;
  ScreenPutBytes(model, bytes, n);
  MarkChanged();
  if (screenMode != ScreenMode::Raw) return;
  pending.append(reinterpret_cast<const char*>(bytes), n);
  if (pending.size() >= kRawFlushSize) FlushPending();
}

bool ConsoleWriteDirect(std::string_view text) {
  DiagnosticsGoTo(false);
  for (char c : text) ScreenPutDirect(model, static_cast<uint8_t>(c));
  MarkChanged();
  switch (screenMode) {
    case ScreenMode::Terminal:
      if (drawingHeld) {
        std::string shown = AsTerminalText(text);
        return ScreenWrite(shown.data(), shown.size());
      }
      return Render();
    case ScreenMode::Raw:
      return FlushPending() && ScreenWrite(text.data(), text.size());
    case ScreenMode::Nowhere:
      DiagnoseScreenText(text);
      return true;
  }
  return false;
}

void ConsoleGetCursor(uint8_t& row, uint8_t& col) {
  row = static_cast<uint8_t>(model.row);
  col = static_cast<uint8_t>(model.col);
}

void ConsoleSetCursor(uint8_t row, uint8_t col) {
  if (row == model.row && col == model.col) return;
  ScreenSetCursor(model, row, col);
  MarkChanged();
}

void ConsoleFlush() {
  if (screenMode == ScreenMode::Terminal) Render();
  else if (!pending.empty()) FlushPending();
}

bool ConsoleTakeChanged() {
  bool was = changed;
  changed = false;
  return was;
}

const ScreenModel& ConsoleScreen() { return model; }

bool ConsoleDrawsOnTerminal() { return screenMode == ScreenMode::Terminal; }

void ConsoleReleaseTerminal() {
  ConsoleFlush();
  if (screenMode == ScreenMode::Terminal) ScreenWrite("\x1b[0m", 4);
  ReleaseKeyboard();
}

void ConsoleRetakeTerminal() {
  if (keyboardFd == STDIN_FILENO && isatty(STDIN_FILENO)) MakeKeyboardRaw();
  ResetPicture();  // the program drew over it: draw it all again
}

void ConsoleEnd() {
  ConsoleFlush();
  if (screenMode == ScreenMode::Terminal && !drawingHeld) ScreenWrite("\x1b[0m", 4);
  ReleaseKeyboard();
}

void ConsoleMoveBelowScreen() {
  if (screenMode != ScreenMode::Terminal || drawingHeld) return;
  WriteAll(STDOUT_FILENO, "\x1b[25;1H\r\n", 9);
}

bool ConsoleIsSocket() {
  struct stat st;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  return false;
}

int KeyboardFd() { return keyboardFd; }

bool KeyboardEnded() { return keyboardAtEnd && KeyDecoderPeek(decoder) == kNoKey; }

bool KeyboardHasKeys() { return KeyDecoderPeek(decoder) != kNoKey; }

int KeyboardEscapeWaitMs() {
  if (!KeyDecoderAwaitingMore(decoder)) return -1;
  int64_t left = kEscapeWaitMs - (MonotonicMs() - lastKeyByteMs);
  return left > 0 ? static_cast<int>(left) : 0;
}

uint16_t KeyboardPeek() {
  if (KeyDecoderPeek(decoder) == kNoKey) {
    SettleEscape();
    if (KeyDecoderPeek(decoder) == kNoKey) ReadKeyboard();
  }
  return KeyDecoderPeek(decoder);
}

uint16_t KeyboardTake() { return KeyDecoderTake(decoder); }

void KeyboardAfterSleep(bool watched, short events) {
  if (!watched) return;
  sawEvents = events;
  sawKnown = true;
}

void KeyboardForgetSeen() { sawKnown = false; }

int64_t KeyboardLastKeyMs() { return lastKeyByteMs; }

// A program on the pseudo-terminal writes into the same screen.
void ConsoleShowGlyph(uint8_t ch) {
  ScreenPutGlyph(model, ch);
  MarkChanged();
}
