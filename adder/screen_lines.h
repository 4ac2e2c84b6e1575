#pragma once
// The rows of the board list and the fixed lines of the two logoff screens.
#include <cstdint>
#include <string_view>

#include "platform/charset/counted_string.h"

struct Entry {
  CountedString name;    // at most 27 characters
  CountedString number;  // at most 22
  CountedString group;   // at most 23
};

constexpr uint8_t kNameWidth = 27;
constexpr uint8_t kNumberWidth = 22;
constexpr uint8_t kGroupWidth = 23;

// `text` with spaces added at its end up to `width`; never cut.
CountedString PadRight(const CountedString& text, uint8_t width);

// The rows of an entry whose fields are already padded to their widths.
CountedString PlainRow(const Entry& e);  // 79 characters
CountedString AnsiRow(const Entry& e);   // 118 bytes

// The lines that frame the list on each screen.
struct ScreenFrame {
  std::string_view header[4];  // title, top border, column heads, separator
  std::string_view bottom;
  std::string_view last;
};

extern const ScreenFrame kPlainFrame;
extern const ScreenFrame kAnsiFrame;
