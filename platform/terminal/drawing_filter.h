#pragma once
// What dialroll-console lets through to the sysop's terminal from a node.
// A node's drawing is the door's renderer's output; whatever else a process
// listening on the socket might send (a title or clipboard write, a device
// control string, a terminal reset) never reaches the terminal.
//
// Passed: printable ASCII, CR, LF, BS, UTF-8 characters (shortest forms,
// no surrogates, no C1 controls U+0080..U+009F), and CSI sequences of the
// cursor, erase and colours: ESC [ digits and ';' (at most
// kFilterParamsMax of them) and one of H f A B C D J K m.
// Dropped: every other control byte; bytes that are no UTF-8; every other
// escape sequence whole (ESC, its intermediates 20h-2Fh and its final
// byte); a CSI of another kind or with other parameter bytes, whole up to
// its final byte; OSC, DCS, SOS, PM and APC strings whole, up to BEL, CAN,
// SUB or the ESC that begins their ST.
// Inside any sequence CAN and SUB abandon it, ESC begins a new one, and
// the other C0 controls and DEL are dropped without ending it; a byte of
// 80h or more ends a sequence other than a string (dropped with it).
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/charset/cp437.h"
#include "platform/terminal/escape_scanner.h"

constexpr size_t kFilterParamsMax = kEscapeBodyKept;

// A filter keeps what it needs across pieces: whatever pieces a node's
// bytes come in, the filtered result is the same.
struct DrawingFilter {
  EscapeScanner escape;  // a sequence under way, a CSI's bytes after ESC [
  Utf8Decoder utf8 = {};
};

// Appends to `out` what of `bytes` may reach the terminal.
void FilterDrawing(DrawingFilter& f, std::string_view bytes, std::string& out);

// A text from a node shown in a listing: each control character (C0,
// DEL, C1) and each byte that is no UTF-8 becomes '?'.
std::string ShownSafely(std::string_view text);
