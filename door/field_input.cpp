#include "door/field_input.h"

#include "door/caller_io.h"
#include "door/input_poll.h"
#include "platform/terminal/csi_bytes.h"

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
      if (IsCsiFinalByte(byte)) {
        e.stage = EscapeStage::None;  // the final byte
        return true;
      }
      if (IsCsiBodyByte(byte)) {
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
  PolledInput input;
  do {
    input = PollOrIdle(StatusRedraw::WhenDue);
  } while (!input.got || input.byte == kNoByte);
  inByte = input.byte;
  return input.fromCaller;
}

}  // namespace

void ReadField(int16_t maxLength, int16_t startLength, CountedString& text) {
  PolledInput opening = PollInput(StatusRedraw::Now);
  uint8_t inByte = opening.byte;
  bool remote = opening.fromCaller;
  // A byte that the opening poll took is the first byte of the line.
  bool held = opening.got && inByte != kNoByte;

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
