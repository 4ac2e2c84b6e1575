#pragma once
// The edit of a line being typed by one byte, echoed to both sides: what a
// field and the sysop chat's shared line both do.
#include <cstdint>

#include "platform/charset/counted_string.h"

// What a line takes besides CR and Backspace.
struct LineRules {
  int16_t maxLength;    // no byte is added once the line is this long
  bool charactersOnly;  // only bytes that show as characters (20h-7Eh,
                        // 80h-FEh); otherwise every other byte too
};

enum class LineEdit : uint8_t {
  Enter,    // CR: the caller ends the line its own way
  Erased,   // BS or DEL took the last character back
  Added,    // the byte was echoed and added
  Ignored,  // nothing to erase, or a byte the rules don't take
};

// CR is Enter and sends nothing; BS or DEL (what most terminals send for
// Backspace) erases the last character, "\b \b" on both sides; a byte the
// rules take is echoed and added.
LineEdit EditLine(CountedString& line, uint8_t byte, const LineRules& rules);
// "\b \b": the last character shown is blanked and the cursor back on it.
void SendErase();
