// The rows of the list and the fixed lines of the logoff screens.
#include <gtest/gtest.h>

#include <string>

#include "adder/list_store.h"

namespace {

// The line with its SGR sequences (ESC [ digits and semicolons m) taken out.
std::string WithoutColour(std::string_view line) {
  // A sequence is dropped only when its closing 'm' is found; an ESC with anything else behind it
  // stays in the result, so a malformed colour makes the comparison fail.
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, 2) == "\x1b[") {
      size_t end = line.find_first_not_of("0123456789;", i + 2);
      if (end != std::string_view::npos && line[end] == 'm') {
        // The loop's own increment then steps over the 'm'.
        i = end;
        continue;
      }
    }
    plain += line[i];
  }
  return plain;
}

Entry Padded(const std::string& name, const std::string& number,
             const std::string& group) {
  // The rows print fields as they stand, so they must be filled to their column widths first or
  // the bars would move.
  return {PadRight(MakeCounted(name), kNameWidth),
          PadRight(MakeCounted(number), kNumberWidth),
          PadRight(MakeCounted(group), kGroupWidth)};
}

TEST(ScreenLines, AnsiLinesAreThePlainLinesWithColour) {
  // The bytes above 79 are colour alone: 198 - 79 = 119 in the first line, 88 - 79 = 9 in each
  // border.
  const size_t ansiLengths[] = {198, 88, 133, 88};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kPlainFrame.header[i].size(), 79u) << i;
    EXPECT_EQ(kAnsiFrame.header[i].size(), ansiLengths[i]) << i;
    EXPECT_EQ(WithoutColour(kAnsiFrame.header[i]), kPlainFrame.header[i]) << i;
  }
  EXPECT_EQ(kAnsiFrame.bottom.size(), 88u);
  EXPECT_EQ(WithoutColour(kAnsiFrame.bottom), kPlainFrame.bottom);
  EXPECT_EQ(kAnsiFrame.last, "\x1b[37mClick....");
  EXPECT_EQ(kPlainFrame.last, "Click....");
}

TEST(ScreenLines, BordersMeetTheBarsOfEveryRow) {
  std::string row(View(PlainRow(Padded("A", "B", "C"))));
  ASSERT_EQ(row.size(), 79u);
  // Columns count from 1 here, so 30 and 54 are the indexes 29 and 53 checked in the borders
  // below.
  for (size_t column : {1, 30, 54, 79}) EXPECT_EQ(row[column - 1], '|') << column;
  for (std::string_view border :
       {kPlainFrame.header[1], kPlainFrame.header[3], kPlainFrame.bottom}) {
    EXPECT_EQ(border[29], '\xfe');
    EXPECT_EQ(border[53], '\xfe');
  }
  EXPECT_EQ(kPlainFrame.header[1].front(), '.');
  EXPECT_EQ(kPlainFrame.bottom.front(), '`');
  EXPECT_EQ(kPlainFrame.bottom.back(), '\'');
  // The heading must equal a row made of its titles, which ties its columns to those of the
  // entries.
  EXPECT_EQ(std::string(View(PlainRow(Padded("BBS-NAME", "NUMBER", "GROUP")))),
            kPlainFrame.header[2]);
}

TEST(ScreenLines, AnsiRowIsThePlainRowInColour) {
  Entry e = Padded(std::string(27, 'n'), std::string(22, '1'), "g");
  std::string ansi(View(AnsiRow(e)));
  // 79 visible bytes and 39 of colour. The 16 bytes checked below are 4 for bold, 5 for blue, 2
  // for the bar and blank, and 5 for magenta.
  EXPECT_EQ(ansi.size(), 118u);
  EXPECT_EQ(WithoutColour(ansi), std::string(View(PlainRow(e))));
  EXPECT_EQ(ansi.substr(0, 16), "\x1b[1m\x1b[34m| \x1b[35m");
}

TEST(ScreenLines, PadRightFillsButNeverCuts) {
  EXPECT_EQ(View(PadRight(MakeCounted("ab"), 5)), "ab   ");
  // Text longer than the width comes back whole, so a caller has to keep to the column width
  // itself.
  EXPECT_EQ(View(PadRight(MakeCounted("abcdef"), 5)), "abcdef");
  EXPECT_EQ(View(PadRight(CountedString{}, 23)), std::string(23, ' '));
}

}  // namespace
