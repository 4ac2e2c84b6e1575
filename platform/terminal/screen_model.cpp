// The local screen as the PC's ANSI console driver keeps it.
//
// Escape handling, in the driver's way:
// - ESC [ starts a control sequence; every byte up to its final byte
//   (0x40-0x7E) belongs to it, and a sequence the driver doesn't know is
//   consumed and has no effect. At most 16 numbers are kept, each clamped
//   at 9999.
// - An ESC inside a sequence abandons it and starts a new one, so that a
//   cut-off sequence doesn't swallow the codes after it.
// - ESC followed by anything but '[' drops the ESC; the byte after it is
//   handled as if the ESC had not come.
#include "platform/terminal/screen_model.h"

#include <cstring>

#include "platform/terminal/escape_scanner.h"

namespace {

constexpr uint8_t kBlank = ' ';

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- Screen contents ----------------------------------------------------

void ClearCells(ScreenModel& s, int row, int fromCol, uint8_t attr) {
  for (int c = fromCol; c < kScreenCols; ++c) s.cells[row][c] = {kBlank, attr};
}

void ScrollUp(ScreenModel& s) {
  std::memmove(s.cells[0], s.cells[1], sizeof s.cells - sizeof s.cells[0]);
  ClearCells(s, kScreenRows - 1, 0, ScreenCurrentAttr(s));
}

void LineFeed(ScreenModel& s) {
  if (s.row < kScreenRows - 1) {
    ++s.row;
  } else {
    ScrollUp(s);
  }
}

// A character at the cursor. In column 80 the cursor goes on to the next
// line at once when wrapping, and stays in column 80 when not.
void PutGlyph(ScreenModel& s, uint8_t ch, bool wrap) {
  s.cells[s.row][s.col] = {ch, ScreenCurrentAttr(s)};
  if (s.col < kScreenCols - 1) {
    ++s.col;
  } else if (wrap) {
    s.col = 0;
    LineFeed(s);
  }
}

void Backspace(ScreenModel& s) {
  if (s.col > 0) --s.col;
}

void Tab(ScreenModel& s) {
  s.col = Clamp((s.col / 8 + 1) * 8, 0, kScreenCols - 1);
}

// BEL, BS, LF and CR, which both writers obey. False for any other byte.
bool BasicControl(ScreenModel& s, uint8_t byte) {
  switch (byte) {
    case 7: return true;  // the bell sounds elsewhere
    case 8: Backspace(s); return true;
    case 10: LineFeed(s); return true;
    case 13: s.col = 0; return true;
    default: return false;
  }
}

// --- Control sequences --------------------------------------------------

// The console driver knows ESC and CSI only.
constexpr EscapeGrammar kDriverGrammar = {};

// Number i of the sequence; a missing one is 0.
int Param(const ScreenModel& s, int i) { return EscapeNumber(s.escape, i); }

// A count or a position, where 0 and a missing number mean 1.
int ParamOrOne(const ScreenModel& s, int i) {
  int v = Param(s, i);
  return v == 0 ? 1 : v;
}

void ApplySgrNumber(ScreenModel& s, int n) {
  if (n == 0) {
    s.fg = 7;
    s.bg = 0;
    s.bold = s.blink = s.reverse = s.concealed = false;
  } else if (n == 1) {
    s.bold = true;
  } else if (n == 5) {
    s.blink = true;
  } else if (n == 7) {
    s.reverse = true;
  } else if (n == 8) {
    s.concealed = true;
  } else if (n >= 30 && n <= 37) {
    s.fg = kPcAnsiColour[n - 30];
  } else if (n >= 40 && n <= 47) {
    s.bg = kPcAnsiColour[n - 40];
  }
  // Every other number is one the driver doesn't know: no effect.
}

void SetGraphicsRendition(ScreenModel& s) {
  for (int i = 0; i < s.escape.numberCount; ++i) ApplySgrNumber(s, s.escape.numbers[i]);
}

bool HasParam(const ScreenModel& s, int value) {
  for (int i = 0; i < s.escape.numberCount; ++i) {
    if (s.escape.numbers[i] == value) return true;
  }
  return false;
}

// ESC [ = 7 h / l and ESC [ ? 7 h / l: line wrap on and off. The driver's
// other modes (video modes) don't apply to this screen.
void SetMode(ScreenModel& s, bool on) {
  if (HasParam(s, 7)) s.wrap = on;
}

void EraseDisplay(ScreenModel& s) {
  uint8_t attr = ScreenCurrentAttr(s);
  for (int r = 0; r < kScreenRows; ++r) ClearCells(s, r, 0, attr);
  s.row = 0;
  s.col = 0;
}

void RunPlainCommand(ScreenModel& s, uint8_t final) {
  switch (final) {
    case 'H':
    case 'f':
      ScreenSetCursor(s, ParamOrOne(s, 0) - 1, ParamOrOne(s, 1) - 1);
      break;
    case 'A': ScreenSetCursor(s, s.row - ParamOrOne(s, 0), s.col); break;
    case 'B': ScreenSetCursor(s, s.row + ParamOrOne(s, 0), s.col); break;
    case 'C': ScreenSetCursor(s, s.row, s.col + ParamOrOne(s, 0)); break;
    case 'D': ScreenSetCursor(s, s.row, s.col - ParamOrOne(s, 0)); break;
    case 's':
      s.savedRow = s.row;
      s.savedCol = s.col;
      break;
    case 'u': ScreenSetCursor(s, s.savedRow, s.savedCol); break;
    case 'J':
      if (Param(s, 0) == 2) EraseDisplay(s);  // the only erase it knows
      break;
    case 'K':  // the driver has one kind of line erase, whatever the number
      ClearCells(s, s.row, s.col, ScreenCurrentAttr(s));
      break;
    case 'm': SetGraphicsRendition(s); break;
    default: break;
  }
}

// A sequence with a byte the driver doesn't know (':', an intermediate, a
// misplaced marker, a control byte) has no effect; '<' '=' '>' '?' first
// mark a private one.
void RunSequence(ScreenModel& s) {
  const EscapeScanner& e = s.escape;
  if (e.odd) return;
  if (e.privateMarker == 0) {
    RunPlainCommand(s, e.final);
  } else if ((e.privateMarker == '=' || e.privateMarker == '?') &&
             (e.final == 'h' || e.final == 'l')) {
    SetMode(s, e.final == 'h');
  }
}

void TextByte(ScreenModel& s, uint8_t byte) {
  if (byte == 9) {
    Tab(s);
  } else if (!BasicControl(s, byte)) {
    PutGlyph(s, byte, s.wrap);
  }
}

// A byte the scanner hands back: after ESC the ESC is dropped and the byte
// is text; inside a CSI (a control byte, DEL, 80h or above) it is consumed
// and makes the sequence one the driver doesn't know.
void ForeignByte(ScreenModel& s, uint8_t byte) {
  if (s.escape.state == EscapeState::Escape) {
    EscapeReset(s.escape);
    TextByte(s, byte);
  } else {
    s.escape.odd = true;
  }
}

}  // namespace

void ScreenInit(ScreenModel& s) {
  s.fg = 7;
  s.bg = 0;
  s.bold = s.blink = s.reverse = s.concealed = false;
  for (int r = 0; r < kScreenRows; ++r) ClearCells(s, r, 0, kDefaultAttr);
  s.row = s.col = 0;
  s.savedRow = s.savedCol = 0;
  s.wrap = true;
  s.escape = EscapeScanner{};
}

void ScreenPut(ScreenModel& s, uint8_t byte) {
  if (s.escape.state == EscapeState::Text && byte >= 0x20) {  // the common case: text
    PutGlyph(s, byte, s.wrap);
    return;
  }
  switch (EscapeStep(s.escape, byte, kDriverGrammar)) {
    case EscapeByte::Text: TextByte(s, byte); break;
    case EscapeByte::End: RunSequence(s); break;
    case EscapeByte::Foreign: ForeignByte(s, byte); break;
    case EscapeByte::Begin:
    case EscapeByte::Inside: break;
  }
}

// Text between escape sequences goes onto the row in one stretch: up to
// the last column, where the next character may wrap, every byte of 20h
// or above is a glyph in the current attribute.
size_t PutTextStretch(ScreenModel& s, const uint8_t* bytes, size_t n) {
  size_t room = static_cast<size_t>(kScreenCols - 1 - s.col);
  size_t count = 0;
  uint8_t attr = ScreenCurrentAttr(s);
  ScreenCell* cell = &s.cells[s.row][s.col];
  while (count < n && count < room && bytes[count] >= 0x20) {
    cell[count] = {bytes[count], attr};
    ++count;
  }
  s.col += static_cast<int>(count);
  return count;
}

void ScreenPutBytes(ScreenModel& s, const uint8_t* bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (s.escape.state == EscapeState::Text && bytes[i] >= 0x20) {
      size_t put = PutTextStretch(s, bytes + i, n - i);
      i += put;
      if (put > 0) continue;
    }
    ScreenPut(s, bytes[i++]);
  }
}

// The direct writer goes around the console driver: it always wraps at the
// right edge and shows ESC and TAB as their glyphs.
void ScreenPutDirect(ScreenModel& s, uint8_t byte) {
  if (!BasicControl(s, byte)) PutGlyph(s, byte, true);
}

void ScreenPutGlyph(ScreenModel& s, uint8_t ch) { PutGlyph(s, ch, s.wrap); }

void ScreenSetCursor(ScreenModel& s, int row, int col) {
  s.row = Clamp(row, 0, kScreenRows - 1);
  s.col = Clamp(col, 0, kScreenCols - 1);
}

uint8_t ScreenCurrentAttr(const ScreenModel& s) {
  uint8_t fg = s.fg & 7;
  uint8_t bg = s.bg & 7;
  if (s.reverse) {
    uint8_t t = fg;
    fg = bg;
    bg = t;
  }
  uint8_t bright = s.bold ? 0x08 : 0x00;
  if (s.concealed) {
    fg = bg;  // hidden: the foreground takes the background's colour
    bright = 0;
  }
  return static_cast<uint8_t>((s.blink ? 0x80 : 0) | (bg << 4) | bright | fg);
}
