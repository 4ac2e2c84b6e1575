#include "door/caller_io.h"

#include "door/door_info.h"
#include "door/sysop_keys.h"
#include "door/status_lines.h"
#include "door/sysop_chat.h"
#include "door/sysop_programs.h"
#include "door/time_accounting.h"
#include "platform/platform.h"

// --- Primitives -------------------------------------------------------------
// The line of `port` is the one opened for ComPort at start; the port
// argument is kept for the shape of the PC services.

bool RemoteByteWaiting(uint8_t) { return LineByteWaiting(); }
uint8_t ReceiveRemoteByte(uint8_t) { return LineReceiveByte(); }
void SendRemoteByte(uint8_t, uint8_t byte) { LineSendByte(byte); }
void WriteLocalChar(uint8_t byte) { ConsoleWriteChar(byte); }
uint16_t PeekLocalKey() { return KeyPeek(); }
uint8_t TakeLocalKey() { return static_cast<uint8_t>(KeyTake() & 0xFF); }
void GetCursorPos(uint8_t& row, uint8_t& col) { ConsoleGetCursor(row, col); }
void SetCursorPos(uint8_t row, uint8_t col) { ConsoleSetCursor(row, col); }
// A hang-up signal ends a local call too, and so does the end of the local
// keyboard, its only way in: a script that pipes keys in never leaves the
// door waiting.
bool CarrierPresent() {
  return !HangupSignalled() && (Baud() == 0 ? !KeyboardEnded() : LineCarrier());
}

void EndOnLostCarrier() {
  SendLine(MakeCounted("Carrier lost, Returning to board...."));
  PlatformExit(1);
}

// --- Output -----------------------------------------------------------------

namespace {

void SendByte(uint8_t byte) {
  if (Baud() != 0) SendRemoteByte(ComPort(), byte);
  WriteLocalChar(byte);
}

}  // namespace

// Both sides queue what they get until the door waits, so the bytes go to
// the caller first and to the screen next in whole runs; what each side
// sees, and in which order, is the same as byte by byte.
void SendText(const CountedString& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.chars);
  if (Baud() != 0) LineSendBytes(bytes, text.length);
  ConsoleWriteChars(bytes, text.length);
}

void SendLineEnd() {
  SendByte('\r');
  SendByte('\n');
}

void SendLine(const CountedString& text) {
  SendText(text.length == 0 ? MakeCounted(" ") : text);
  SendLineEnd();
}

CountedString IfAnsi(const CountedString& colour) {
  return Ansi() != 0 ? colour : CountedString{};
}

// --- The poll ---------------------------------------------------------------

namespace {

constexpr int kNoScan = -1;

// Serves an extended key of the local keyboard by its scan code. F1 and F5
// leave the cursor where the chat or the shell left it.
void ServeSysopKey(int scan, uint8_t& row, uint8_t& col) {
  switch (scan) {
    case kScanF1:
      if (ChatActive == 0) {
        ChatActive = 1;
        SysopChat();
        GetCursorPos(row, col);
      } else {
        ChatActive = 0;
      }
      break;
    case kScanF5:
      DosShell();
      GetCursorPos(row, col);
      break;
    case kScanF6:
      RunUserEditor();
      break;
    case kScanF10:
      ToggleStatusMode();
      break;
    case kScanUp:
      AddMinute();
      break;
    case kScanDown:
      TakeMinute();
      break;
    default:
      break;  // a key without a meaning is only dropped
  }
}

// The local keyboard step. Gives the scan code of the key seen, or kNoScan.
int PollKeyboard(uint8_t& inByte, uint8_t& got, uint8_t& row, uint8_t& col) {
  uint16_t key = PeekLocalKey();
  if (key == kNoKey) {
    inByte = kNoByte;
    return kNoScan;
  }
  int scan = key >> 8;
  uint8_t character = key & 0xFF;
  if (character != 0 && scan != 0xFF) {
    inByte = TakeLocalKey();
    got = 1;
    return scan;
  }
  // An extended key, or a code with scan code FFh: taken out of the buffer
  // so that it is not seen again; only an extended key is served.
  TakeLocalKey();
  inByte = kNoByte;
  if (character == 0) ServeSysopKey(scan, row, col);
  return scan;
}

}  // namespace

uint8_t PollInput(uint8_t force, uint8_t& inByte, uint8_t& got) {
  uint8_t row, col;
  GetCursorPos(row, col);
  got = 0;
  uint8_t remote = 0;
  if (Baud() != 0) {
    if (RemoteByteWaiting(ComPort())) {
      remote = 1;
      got = 1;
      inByte = ReceiveRemoteByte(ComPort());
    } else {
      inByte = kNoByte;
    }
  }
  // A byte from the caller leaves the keyboard to the next poll, so that
  // neither byte is lost.
  int scan = remote ? kNoScan : PollKeyboard(inByte, got, row, col);

  int16_t before = TimeLeft();
  UpdateTimeLeft();
  int16_t after = TimeLeft();
  AttachedTellListing(View(UserName()), after,
                      ChatActive != 0 ? NodeDoing::Chat : NodeDoing::Field);

  if (StatusRedrawDue(scan, force, before, after, row, inByte))
    DrawStatus(StatusMode);

  if (!CarrierPresent()) EndOnLostCarrier();
  SetCursorPos(row, col);
  return remote;
}

uint8_t PollOrIdle(uint8_t force, uint8_t& inByte, uint8_t& got) {
  uint8_t remote = PollInput(force, inByte, got);
  if (!got) WaitForInput();
  return remote;
}

// --- Line input -------------------------------------------------------------

namespace {

// Bytes that show as characters: only these go into a field, which every
// later caller sees on the logoff screens.
bool ShowsAsCharacter(uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

bool IsErase(uint8_t byte) { return byte == 8 || byte == 127; }

// The caller's terminal sends its cursor and function keys as escape
// sequences; in a field each is dropped whole, however its bytes are spread
// over polls: ESC [, parameter and intermediate bytes, the final byte; ESC O
// and the byte after it. ESC before any other byte goes alone.
enum class EscapeStage : uint8_t { None, Escape, ControlSequence, SingleShift };
constexpr int kLongestEscape = 32;

struct EscapeDrop {
  EscapeStage stage = EscapeStage::None;
  int length = 0;  // bytes of the sequence so far
};

// True when `byte` belongs to a caller's escape sequence and is dropped.
bool DroppedAsEscape(EscapeDrop& e, uint8_t byte) {
  switch (e.stage) {
    case EscapeStage::None:
      if (byte != 0x1B) return false;
      e = {EscapeStage::Escape, 1};
      return true;
    case EscapeStage::Escape:
      if (byte == '[') {
        e = {EscapeStage::ControlSequence, 2};
        return true;
      }
      if (byte == 'O') {
        e.stage = EscapeStage::SingleShift;
        return true;
      }
      e.stage = EscapeStage::None;
      return DroppedAsEscape(e, byte);  // the ESC went; this byte counts
    case EscapeStage::SingleShift:
      e.stage = EscapeStage::None;
      return true;
    case EscapeStage::ControlSequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        e.stage = EscapeStage::None;  // the final byte
        return true;
      }
      if (byte >= 0x20 && byte <= 0x3F) {
        // One that runs on without a final byte ends at the limit.
        if (++e.length >= kLongestEscape) e.stage = EscapeStage::None;
        return true;
      }
      e.stage = EscapeStage::None;  // no part of a sequence: it counts
      return DroppedAsEscape(e, byte);
  }
  return false;
}

// Gives whether the byte came from the caller.
bool AwaitByte(uint8_t& inByte) {
  uint8_t got = 0;
  uint8_t remote = 0;
  do {
    remote = PollOrIdle(0, inByte, got);
  } while (!got || inByte == kNoByte);
  return remote != 0;
}

}  // namespace

void ReadField(int16_t maxLength, int16_t startLength, CountedString& text) {
  uint8_t inByte = kNoByte;
  uint8_t got = 0;
  bool remote = PollInput(1, inByte, got) != 0;
  // A byte that the opening poll took is the first byte of the line.
  bool held = got && inByte != kNoByte;

  CountedString work = startLength != 0 ? text : CountedString{};
  int16_t count = startLength;
  EscapeDrop escape;
  for (;;) {
    if (!held) remote = AwaitByte(inByte);
    held = false;
    if (remote && DroppedAsEscape(escape, inByte)) continue;
    if (inByte == '\r') {
      if (count < maxLength) SendText(MakeCounted("\r"));
      break;
    }
    if (IsErase(inByte)) {
      if (count > 0) {
        SendText(MakeCounted("\b \b"));
        --work.length;
        --count;
      }
    } else if (ShowsAsCharacter(inByte) && count < maxLength) {
      CountedString one;
      AppendByte(one, inByte);
      SendText(one);
      AppendByte(work, inByte);
      ++count;
    }
  }
  text = work;
  SendLineEnd();
}
