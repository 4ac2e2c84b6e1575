// The local console: the PC screen model drawn on the sysop's terminal (or
// passed through raw when standard output is no terminal), and the sysop's
// keyboard decoded into PC key codes.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/key_decoder.h"
#include "platform/linux_console.h"
#include "platform/linux_process.h"
#include "platform/linux_wait.h"
#include "platform/platform.h"
#include "platform/screen_model.h"
#include "platform/screen_render.h"
#include "platform/write_all.h"

namespace {

// Terminal draws the model's changes, Raw passes the bytes on to standard output, and Nowhere
// keeps ordinary output in the model alone.
enum class ScreenMode { Terminal, Raw, Nowhere };

constexpr size_t kRawFlushSize = 64 * 1024;
// A lone ESC and the start of a longer key sequence look alike; after this long without another
// byte the decoder is told to settle it.
constexpr int kEscapeWaitMs = 30;
constexpr size_t kKeyboardChunk = 256;

ScreenModel model;
// What the terminal is taken to show, which the next rendering is compared with.
ScreenPicture picture;
ScreenMode screenMode = ScreenMode::Raw;
bool dirty = false;
// Output not yet written: the bytes themselves in Raw mode, the rendered changes in Terminal mode.
std::string pending;
int directFd = STDOUT_FILENO;

int keyboardFd = -1;
bool keyboardRaw = false;
KeyDecoder decoder;
int64_t lastKeyByteMs = 0;

void MakeKeyboardRaw() {
  KeepTerminalSettings(STDIN_FILENO);
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  // Without ICRNL, Enter arrives as CR; without IXON and ISIG, Ctrl-S, Ctrl-Q and Ctrl-C arrive as
  // bytes. Output processing is left as it was.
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

bool FlushPending() {
  bool ok = WriteAll(STDOUT_FILENO, pending.data(), pending.size());
  // Cleared even when the write failed, so a dead output can't make the buffer grow.
  pending.clear();
  return ok;
}

bool Render() {
  if (dirty) RenderScreenDiff(model, picture, pending);
  dirty = false;
  return FlushPending();
}

// Reads what the keyboard has, no more than the decoder has room for.
void ReadKeyboard() {
  if (keyboardFd < 0) return;
  // A wait that just saw nothing there spares the look; one that saw input
  // does not: it may be gone by now, and a read would then block.
  short seen = 0;
  if (TakeWaitSaw(WaitSource::Keyboard, WaitLook::Read, seen) && seen == 0) return;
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
  } else if (n == 0 || errno != EINTR) {
    keyboardFd = -1;  // at its end no more keys come
    // No byte can follow now, so a sequence left unfinished is settled at once.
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
  keyboardFd = STDIN_FILENO;
  if (isatty(STDIN_FILENO)) MakeKeyboardRaw();
}

void ConsoleDetachFromLine() {
  // The flush must come while the old mode still holds: in Nowhere mode nothing is rendered any
  // more.
  ConsoleFlush();
  ReleaseKeyboard();
  keyboardFd = -1;
  screenMode = ScreenMode::Nowhere;
  directFd = STDERR_FILENO;
}

void ConsoleWriteChar(uint8_t byte) {
  ScreenPut(model, byte);
  dirty = true;
  // In Terminal mode the byte shows at the next flush, drawn from the model.
  if (screenMode != ScreenMode::Raw) return;
  pending.push_back(static_cast<char>(byte));
  if (pending.size() >= kRawFlushSize) FlushPending();
}

void ConsoleWriteChars(const uint8_t* bytes, size_t n) {
  ScreenPutBytes(model, bytes, n);
  dirty = true;
  if (screenMode != ScreenMode::Raw) return;
  pending.append(reinterpret_cast<const char*>(bytes), n);
  if (pending.size() >= kRawFlushSize) FlushPending();
}

bool ConsoleWriteDirect(std::string_view text) {
  for (char c : text) ScreenPutDirect(model, static_cast<uint8_t>(c));
  dirty = true;
  switch (screenMode) {
    case ScreenMode::Terminal:
      return Render();
    case ScreenMode::Raw:
      // Queued text goes out first to keep the order; if that fails, the direct text is not
      // written.
      return FlushPending() && WriteAll(STDOUT_FILENO, text.data(), text.size());
    case ScreenMode::Nowhere:
      return WriteAll(directFd, text.data(), text.size());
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
  dirty = true;
}

void ConsoleFlush() {
  // Terminal mode goes through Render even with nothing pending, since the changes may still be
  // only in the model.
  if (screenMode == ScreenMode::Terminal) Render();
  else if (!pending.empty()) FlushPending();
}

bool ConsoleDrawsOnTerminal() { return screenMode == ScreenMode::Terminal; }

void ConsoleReleaseTerminal() {
  ConsoleFlush();
  // Resets colours and attributes, so what runs next doesn't inherit those of the last drawing.
  if (screenMode == ScreenMode::Terminal) WriteAll(STDOUT_FILENO, "\x1b[0m", 4);
  ReleaseKeyboard();
}

void ConsoleRetakeTerminal() {
  // After the end of input or a detach keyboardFd is -1, and the terminal's settings are left
  // alone.
  if (keyboardFd == STDIN_FILENO && isatty(STDIN_FILENO)) MakeKeyboardRaw();
  PictureInit(picture);  // the program drew over it: draw it all again
  dirty = true;
}

void ConsoleEnd() {
  ConsoleFlush();
  if (screenMode == ScreenMode::Terminal) WriteAll(STDOUT_FILENO, "\x1b[0m", 4);
  ReleaseKeyboard();
}

void ConsoleMoveBelowScreen() {
  if (screenMode != ScreenMode::Terminal) return;
  // Puts the cursor on row 25, the PC screen's last, then a line further, so that later output
  // doesn't overwrite the picture.
  WriteAll(STDOUT_FILENO, "\x1b[25;1H\r\n", 9);
}

int KeyboardFd() { return keyboardFd; }

bool KeyboardHasKeys() { return KeyDecoderPeek(decoder) != kNoKey; }

// How long a wait may last before a pending ESC is due: with the last byte 12 ms ago, 18 are left.
// 0 means it is due now, -1 that nothing is pending.
int KeyboardEscapeWaitMs() {
  if (!KeyDecoderAwaitingMore(decoder)) return -1;
  int64_t left = kEscapeWaitMs - (MonotonicMs() - lastKeyByteMs);
  return left > 0 ? static_cast<int>(left) : 0;
}

uint16_t KeyPeek() {
  // A decoded key comes first. An overdue ESC is settled before more is read, so that later bytes
  // can't be joined to it.
  if (KeyDecoderPeek(decoder) == kNoKey) {
    SettleEscape();
    if (KeyDecoderPeek(decoder) == kNoKey) ReadKeyboard();
  }
  return KeyDecoderPeek(decoder);
}

uint16_t KeyTake() {
  // Called for its effect: it settles an ESC or reads the keyboard when no key is ready.
  KeyPeek();
  return KeyDecoderTake(decoder);
}

// A program on the pseudo-terminal writes into the same screen.
void ConsoleShowGlyph(uint8_t ch) {
  // Goes to the model alone, never to `pending`, so Raw mode does not pass it on.
  ScreenPutGlyph(model, ch);
  dirty = true;
}
