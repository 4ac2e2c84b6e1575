#include "door/field_input.h"

#include "door/caller_io.h"
#include "door/input_poll.h"
#include "platform/terminal/escape_scanner.h"

namespace {

// Bytes that show as characters: only these go into a field, which every
// later caller sees on the logoff screens.
bool ShowsAsCharacter(uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

bool IsErase(uint8_t byte) { return byte == 8 || byte == 127; }

// The caller's terminal sends its cursor and function keys as escape
// sequences; in a field each is dropped whole, however its bytes are spread
// over polls: a CSI (ESC [, parameter and intermediate bytes, the final
// byte); SS3 (ESC O) and the byte after it. ESC before any other byte goes
// alone, and so does a byte that has no place in a CSI.
constexpr EscapeGrammar kCallerKeys = {.ss3 = Ss3Form::OneByte};
// A CSI that runs on without a final byte ends after this many bytes.
constexpr int kLongestBody = 30;

// True when `byte` belongs to a caller's escape sequence and is dropped.
bool DroppedAsEscape(EscapeScanner& e, uint8_t byte) {
  switch (EscapeStep(e, byte, kCallerKeys)) {
    case EscapeByte::Text: return false;
    case EscapeByte::Foreign: EscapeReset(e); return false;
    case EscapeByte::Inside:
      if (e.state == EscapeState::Csi && e.length >= kLongestBody) EscapeReset(e);
      return true;
    case EscapeByte::Begin:
    case EscapeByte::End: return true;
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
  EscapeScanner escape;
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
