#pragma once
// A text value as the door keeps it everywhere: one length byte and up to
// 255 bytes of CP437 characters. A plain record: copying it copies the bytes.
#include <cstdint>
#include <cstring>
#include <string_view>

struct CountedString {
  uint8_t length = 0;
  char chars[255] = {};
};

inline std::string_view View(const CountedString& s) {
  return std::string_view(s.chars, s.length);
}

// Appends as much of `text` as fits; the rest is cut.
inline void Append(CountedString& s, std::string_view text) {
  size_t room = 255 - s.length;
  size_t n = text.size() < room ? text.size() : room;
  std::memcpy(s.chars + s.length, text.data(), n);
  s.length = static_cast<uint8_t>(s.length + n);
}

inline void AppendByte(CountedString& s, uint8_t byte) {
  if (s.length < 255) s.chars[s.length++] = static_cast<char>(byte);
}

inline CountedString MakeCounted(std::string_view text) {
  CountedString s;
  Append(s, text);
  return s;
}

// A number as text: plain decimal, no leading zeros or spaces, a minus sign
// when negative. DecimalDigits writes it into `out`, which has room for
// kDecimalMax bytes, and gives its length.
constexpr size_t kDecimalMax = 20;

inline size_t DecimalDigits(long long value, char* out) {
  if (value >= 0 && value < 100) {  // the screen's rows, columns and colours
    size_t length = 0;
    if (value >= 10) out[length++] = static_cast<char>('0' + value / 10);
    out[length++] = static_cast<char>('0' + value % 10);
    return length;
  }
  char reversed[kDecimalMax];
  size_t count = 0;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = reversed[--count];
  return length;
}

inline CountedString DecimalText(long long value) {
  CountedString text;
  text.length = static_cast<uint8_t>(DecimalDigits(value, text.chars));
  return text;
}
