#include "platform/terminal/escape_scanner.h"

namespace {

constexpr uint8_t kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A;

// The byte classes of a control sequence, as ECMA-48 sets them.
constexpr bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsCsiFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// The final byte of ESC with intermediates (or of ESC alone).
constexpr bool IsEscapeFinalByte(uint8_t b) { return b >= 0x30 && b <= 0x7E; }
// OSC, DCS, SOS, PM and APC.
constexpr bool StartsControlString(uint8_t b) {
  return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
}

EscapeByte Enter(EscapeScanner& e, EscapeState state, uint8_t introducer) {
  e.state = state;
  e.introducer = introducer;
  e.length = 0;
  e.numberCount = 1;  // the first number is there, empty, from the start
  e.numbers[0] = 0;
  e.numbersDropped = false;
  e.privateMarker = 0;
  e.odd = false;
  return EscapeByte::Inside;
}

EscapeByte End(EscapeScanner& e, uint8_t final) {
  e.state = EscapeState::Text;
  e.final = final;
  return EscapeByte::End;
}

void AddDigit(EscapeScanner& e, uint8_t digit) {
  if (e.numbersDropped) return;
  uint16_t& n = e.numbers[e.numberCount - 1];
  int v = n * 10 + digit;
  n = static_cast<uint16_t>(v > kEscapeNumberMax ? kEscapeNumberMax : v);
}

void NextNumber(EscapeScanner& e) {
  if (e.numberCount < kEscapeNumbersKept) {
    e.numbers[e.numberCount++] = 0;
  } else {
    e.numbersDropped = true;
  }
}

// A parameter or intermediate byte (or the Linux console's '[') of a CSI or SS3.
EscapeByte Keep(EscapeScanner& e, uint8_t b) {
  if (e.length < kEscapeBodyKept) e.body[e.length] = b;
  if (b >= '0' && b <= '9') {
    AddDigit(e, static_cast<uint8_t>(b - '0'));
  } else if (b == ';') {
    NextNumber(e);
  } else if (b >= '<' && b <= '?' && e.length == 0) {
    e.privateMarker = b;
  } else {
    e.odd = true;  // ':', an intermediate, a marker not first
  }
  if (e.length < 255) ++e.length;
  return EscapeByte::Inside;
}

EscapeByte AfterEscape(EscapeScanner& e, uint8_t b, const EscapeGrammar& g) {
  if (b == '[') return Enter(e, EscapeState::Csi, b);
  if (b == 'O' && g.ss3 != Ss3Form::None) return Enter(e, EscapeState::Ss3, b);
  if (g.controlStrings && StartsControlString(b)) {
    return Enter(e, EscapeState::ControlString, b);
  }
  if (g.escapeFinals && IsIntermediateByte(b)) {
    return Enter(e, EscapeState::EscapeIntermediate, b);
  }
  if (g.escapeFinals && IsEscapeFinalByte(b)) {
    e.introducer = b;
    return End(e, b);
  }
  return EscapeByte::Foreign;
}

EscapeByte InControlSequence(EscapeScanner& e, uint8_t b, const EscapeGrammar& g) {
  if (IsCsiFinalByte(b)) {
    bool consoleKey = b == '[' && g.linuxConsoleKeys && e.state == EscapeState::Csi &&
                      e.length == 0;
    return consoleKey ? Keep(e, b) : End(e, b);
  }
  if (IsParameterByte(b) || IsIntermediateByte(b)) return Keep(e, b);
  return EscapeByte::Foreign;
}

EscapeByte InEscapeIntermediate(EscapeScanner& e, uint8_t b) {
  if (IsIntermediateByte(b)) return EscapeByte::Inside;
  if (IsEscapeFinalByte(b)) return End(e, b);
  return EscapeByte::Foreign;
}

// A control string takes every byte up to BEL; CAN and SUB are the
// reader's (they cancel it).
EscapeByte InControlString(EscapeScanner& e, uint8_t b) {
  if (b == kBel) return End(e, b);
  if (b == kCan || b == kSub) return EscapeByte::Foreign;
  return EscapeByte::Inside;
}

}  // namespace

EscapeByte EscapeStep(EscapeScanner& e, uint8_t b, const EscapeGrammar& g) {
  bool shiftsOneByte = e.state == EscapeState::Ss3 && g.ss3 == Ss3Form::OneByte;
  if (shiftsOneByte) return End(e, b);  // whatever the byte, ESC included
  if (b == kEsc) {
    e.state = EscapeState::Escape;
    return EscapeByte::Begin;
  }
  switch (e.state) {
    case EscapeState::Text: return EscapeByte::Text;
    case EscapeState::Escape: return AfterEscape(e, b, g);
    case EscapeState::Csi:
    case EscapeState::Ss3: return InControlSequence(e, b, g);
    case EscapeState::EscapeIntermediate: return InEscapeIntermediate(e, b);
    case EscapeState::ControlString: return InControlString(e, b);
  }
  return EscapeByte::Text;
}
