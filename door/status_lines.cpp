/*
 * Builds two rows of caller data as ANSI text and writes them to the local screen only. PollInput
 * in door/input_poll.cpp asks StatusRedrawDue after its time step and, on true, calls DrawStatus
 * with gStatusShown. Drawing moves the cursor, which the poll puts back from the position it
 * saved. The two flags keep apart what the sysop wants shown and whether the blank form is already
 * on the screen.
 */
#include "door/status_lines.h"

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/sysop_keys.h"
#include "platform/charset/counted_string.h"

bool gStatusShown = false;
bool gStatusBlanked = false;

void ResetStatusLines() {
  gStatusShown = false;
  gStatusBlanked = false;
}

// Only flips the wish; the drawing follows in the same poll, because StatusRedrawDue answers true
// to F10's scan code.
void ToggleStatusMode() { gStatusShown = !gStatusShown; }

namespace {

// A field shorter than `threshold` gets spaces to `paddedLength`; a field
// at or above it is used whole, nothing added and nothing cut.
CountedString Padded(CountedString field, int threshold, int paddedLength) {
  // With LineOne's 30 and 31 for the name, 29 bytes grow to 31, but 30 bytes stay 30, so the text
  // after it starts one column earlier.
  if (field.length < threshold) {
    while (field.length < paddedLength) AppendByte(field, ' ');
  }
  return field;
}

// "345(5)": the kilobytes, then the count in brackets.
CountedString Transfer(int32_t kilobytes, uint16_t count) {
  CountedString field = DecimalText(kilobytes);
  Append(field, "(");
  Append(field, View(DecimalText(count)));
  Append(field, ")");
  return field;
}

// Every byte of the status lines goes to the local screen alone.
void WriteLocal(const CountedString& line) {
  for (int i = 0; i < line.length; ++i)
    WriteLocalChar(static_cast<uint8_t>(line.chars[i]));
}

void WriteLocal(std::string_view bytes) {
  for (char c : bytes) WriteLocalChar(static_cast<uint8_t>(c));
}

CountedString LineOne() {
  CountedString line = MakeCounted("\x1b[1;0H\x1b[2;0m\x1b[44m\x1b[36mName:");
  Append(line, View(Padded(UserName(), 30, 31)));
  Append(line, "\x1b[2;0m");
  Append(line, "\x1b[44m");
  Append(line, "\x1b[36m");
  Append(line, " Location:");
  Append(line, View(Padded(Location(), 34, 35)));
  Append(line, "\x1b[0m");
  Append(line, "\r");
  Append(line, "\n");
  return line;
}

CountedString LineTwo() {
  CountedString line = MakeCounted("\x1b[2;0H\x1b[44m\x1b[36mSec:");
  Append(line, View(Padded(DecimalText(SecurityLevel()), 4, 5)));
  Append(line, "Time:");
  Append(line, View(Padded(DecimalText(TimeLeft()), 4, 5)));
  Append(line, "UL");
  Append(line, View(Padded(Transfer(UploadKBytes(), Uploads()), 17, 18)));
  Append(line, "DL");
  Append(line, View(Padded(Transfer(DownloadKBytes(), Downloads()), 17, 17)));
  Append(line, "ConfAccess:[");
  uint16_t access = ConfAccess();
  // Lowest bit first: an access value of 5 prints X_X______, and bits from 9 up are not shown.
  for (int bit = 0; bit < 9; ++bit) Append(line, (access >> bit) & 1 ? "X" : "_");
  Append(line, "]");
  Append(line, "\x1b[0m");
  Append(line, "\r");
  Append(line, "\n");
  return line;
}

constexpr std::string_view kEightySpaces =
    "                                                                                ";
static_assert(kEightySpaces.size() == 80);

}  // namespace

void DrawStatus(bool shown) {
  if (shown) {
    WriteLocal(LineOne());
    WriteLocal(LineTwo());
    gStatusBlanked = false;
    return;
  }
  // While hidden, even a forced redraw writes nothing more until the lines have been shown again.
  if (gStatusBlanked) return;
  WriteLocal("\x1b[1;0H");
  WriteLocal(kEightySpaces);
  WriteLocal("\x1b[2;0H");
  WriteLocal(kEightySpaces);
  gStatusBlanked = true;
}

bool StatusRedrawDue(int scan, bool forced, int16_t timeBefore,
                     int16_t timeAfter, uint8_t row, uint8_t inByte) {
  // Up and Down need their own tests: their minute is added or taken before the poll reads
  // timeBefore, so the two times can still be equal.
  return scan == kScanUp || scan == kScanDown || forced ||
         timeBefore != timeAfter || (row > 23 && inByte == '\r') ||
         scan == kScanF10;
}
