#pragma once
// One scanner of ECMA-48's escape sequences, a byte at a time, for every
// reader of terminal bytes here: the screen model, the drawing filter, the
// key decoder and a field's input. It knows ESC; CSI (ESC [) with its
// parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh and final byte
// 40h-7Eh; and, where the reader's grammar asks for them, SS3 (ESC O),
// the Linux console's ESC [ [ x, ESC with intermediates and a final byte
// 30h-7Eh, and the control strings (OSC, DCS, SOS, PM, APC) up to BEL.
//
// Whatever bytes come, it keeps a bounded part of a sequence: the first
// kEscapeNumbersKept numbers, each clamped at kEscapeNumberMax, and the
// first kEscapeBodyKept bytes after the introducer; a CSI with 17, 32 or
// 1000 parameters is read to its final byte as any other. A byte that has
// no place in the sequence under way is handed back (Foreign) for the
// reader's own rule; the scanner never fails.
#include <cstdint>

constexpr int kEscapeNumbersKept = 16;
constexpr uint16_t kEscapeNumberMax = 9999;
constexpr int kEscapeBodyKept = 32;

// What ESC O is to a reader.
enum class Ss3Form : uint8_t {
  None,     // nothing: a byte after ESC like any other
  OneByte,  // SS3 and the one byte it shifts, whatever that byte is
  LikeCsi,  // xterm's keys: parameter and intermediate bytes, a final byte
};

// The sequences a reader knows beyond ESC and CSI.
struct EscapeGrammar {
  Ss3Form ss3 = Ss3Form::None;
  bool linuxConsoleKeys = false;  // ESC [ [ x: the '[' is a body byte
  bool escapeFinals = false;      // ESC, intermediates 20h-2Fh, a final 30h-7Eh
  bool controlStrings = false;    // ESC ] P X ^ _, up to BEL (or ESC, its ST)
};

enum class EscapeState : uint8_t {
  Text,
  Escape,              // after ESC
  Csi,                 // after ESC [
  Ss3,                 // after ESC O
  EscapeIntermediate,  // after ESC and bytes 20h-2Fh
  ControlString,       // after ESC ] P X ^ or _
};

struct EscapeScanner {
  EscapeState state = EscapeState::Text;
  uint8_t introducer = 0;  // the byte after ESC of the sequence under way
  uint8_t final = 0;       // the byte that ended the last sequence
  // A CSI's or an SS3's bytes between the introducer and the final byte:
  // their count (stopping at 255) and the first kEscapeBodyKept of them.
  uint8_t length = 0;
  uint8_t body[kEscapeBodyKept] = {};
  // Its numbers: one from the start, one more after each ';'; digits after
  // the last kept number's ';' are dropped.
  uint8_t numberCount = 0;
  bool numbersDropped = false;
  uint16_t numbers[kEscapeNumbersKept] = {};
  uint8_t privateMarker = 0;  // '<' '=' '>' or '?' as the first body byte
  bool odd = false;  // a body byte other than digits and ';' (the marker aside)
};

// What a byte was to the scanner.
enum class EscapeByte : uint8_t {
  Text,     // no sequence under way: the byte is the reader's
  Begin,    // ESC: a sequence begins, and one under way is cut off
  Inside,   // the byte goes on the sequence under way
  End,      // the byte ends the sequence (`final`; state back to Text)
  Foreign,  // no place in the sequence under way (a control byte, DEL, 80h
            // or above, or after ESC a byte that begins nothing the grammar
            // knows): the state is as it was, the reader's rule decides
};

EscapeByte EscapeStep(EscapeScanner& e, uint8_t byte, const EscapeGrammar& grammar);
// Back to Text: the sequence under way is dropped.
inline void EscapeReset(EscapeScanner& e) { e.state = EscapeState::Text; }
// Number i of the last sequence; a missing one is 0.
inline int EscapeNumber(const EscapeScanner& e, int i) {
  return i < e.numberCount && i < kEscapeNumbersKept ? e.numbers[i] : 0;
}
