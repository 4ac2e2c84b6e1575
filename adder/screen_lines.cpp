/*
 * Builds the list's rows and holds the fixed lines that frame them, each in a plain and an ANSI
 * form showing the same characters. The row builders only join the fields and check no width, so
 * the fields must go through PadRight first.
 */
#include "adder/list_store.h"

// Pads a copy: 24 characters for a width of 27 gain three spaces.
CountedString PadRight(const CountedString& text, uint8_t width) {
  CountedString padded = text;
  while (padded.length < width) AppendByte(padded, ' ');
  return padded;
}

// Full-width fields put the bars at offsets 0, 29, 53 and 78, where PlainRowFields looks for them;
// a short field shifts the rest, and the row is refused there.
CountedString PlainRow(const Entry& e) {
  CountedString row = MakeCounted("| ");
  Append(row, View(e.name));
  Append(row, "| ");
  Append(row, View(e.number));
  Append(row, "| ");
  Append(row, View(e.group));
  Append(row, "|");
  return row;
}

// Colour codes add 39 bytes to the plain row's 79. Bold is set once and holds, as the later codes
// change only the foreground.
CountedString AnsiRow(const Entry& e) {
  CountedString row = MakeCounted("\x1b[1m\x1b[34m| \x1b[35m");
  Append(row, View(e.name));
  Append(row, "\x1b[34m| \x1b[32m");
  Append(row, View(e.number));
  Append(row, "\x1b[34m| \x1b[35m");
  Append(row, View(e.group));
  Append(row, "\x1b[34m|");
  return row;
}

namespace {

// ESC [0m ends bold but clears the colour too, so 36 has to follow it again.
constexpr std::string_view kAnsiTitle =
    "\x1b[1m\x1b[40m\x1b[36m    D"
    "\x1b[0m\x1b[36mIAL"
    "\x1b[1m\x1b[36mR"
    "\x1b[0m\x1b[36mOLL "
    "\x1b[1m\x1b[37m1.0\xe1 "
    "\x1b[36mb"
    "\x1b[0m\x1b[36mY "
    "\x1b[1m\x1b[37mSiLVeR MoTH/XiL     "
    "\x1b[36mc"
    "\x1b[0m\x1b[36mALl "
    "\x1b[1m\x1b[37mdEEPHaRBoUR "
    "\x1b[36ma"
    "\x1b[0m\x1b[36mT "
    "\x1b[1m\x1b[37m+00-!ABROAD!      ";

constexpr std::string_view kPlainTitle =
    "    DIALROLL 1.0\xe1 bY SiLVeR MoTH/XiL     cALl dEEPHaRBoUR aT "
    "+00-!ABROAD!      ";

}  // namespace

// Each \xfe stands at offset 29 or 53, in line with the rows' bars; a new field width means
// redrawing these lines.
const ScreenFrame kPlainFrame = {
    {kPlainTitle,
     ".----------------------------\xfe-----------------------\xfe"
     "------------------------.",
     "| BBS-NAME                   | NUMBER                | GROUP"
     "                  |",
     "|----------------------------\xfe-----------------------\xfe"
     "------------------------|"},
    "`----------------------------\xfe-----------------------\xfe"
    "------------------------'",
    "Click....",
};

// Colours carry over between lines: the column heads' first bar takes its bold blue from the
// border above.
const ScreenFrame kAnsiFrame = {
    {kAnsiTitle,
     "\x1b[1m\x1b[34m.----------------------------\xfe-----------------------"
     "\xfe------------------------.",
     "| \x1b[0m\x1b[37mBBS-NAME                   \x1b[1m\x1b[34m| "
     "\x1b[0m\x1b[37mNUMBER                \x1b[1m\x1b[34m| "
     "\x1b[0m\x1b[37mGROUP                  \x1b[1m\x1b[34m|",
     "\x1b[1m\x1b[34m|----------------------------\xfe-----------------------"
     "\xfe------------------------|"},
    "\x1b[1m\x1b[34m`----------------------------\xfe-----------------------"
    "\xfe------------------------'",
    "\x1b[37mClick....",
};
