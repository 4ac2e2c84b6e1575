#include "door/field_input.h"

#include "door/caller_io.h"
#include "door/input_poll.h"
#include "door/line_edit.h"
#include "platform/terminal/escape_scanner.h"

namespace {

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

}  // namespace

// The line takes characters only, up to `maxLength`; at CR a line not yet
// full sends a CR of its own before the line's end.
void ReadField(int16_t maxLength, int16_t startLength, CountedString& text) {
  PolledInput input = PollInput(StatusRedraw::Now);
  // A byte that the opening poll took is the first byte of the line.
  bool held = input.got && input.byte != kNoByte;

  CountedString work = startLength != 0 ? text : CountedString{};
  const LineRules rules = {maxLength, true};
  EscapeScanner escape;
  for (;;) {
    if (!held) input = AwaitByte(AwaitUntil::Byte);
    held = false;
    if (input.fromCaller && DroppedAsEscape(escape, input.byte)) continue;
    if (EditLine(work, input.byte, rules) == LineEdit::Enter) {
      if (work.length < maxLength) SendText(MakeCounted("\r"));
      break;
    }
  }
  text = work;
  SendLineEnd();
}
