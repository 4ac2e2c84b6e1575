#include "door/line_edit.h"

#include "door/caller_io.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDelete = 127;

// Bytes that show as characters: only these go into a field, which every
// later caller sees on the logoff screens.
bool ShowsAsCharacter(uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// A full string (255 bytes) takes nothing either: no byte is echoed that
// the line would not keep.
bool Takes(const LineRules& rules, const CountedString& line, uint8_t byte) {
  return line.length < rules.maxLength && line.length < sizeof line.chars &&
         (!rules.charactersOnly || ShowsAsCharacter(byte));
}

}  // namespace

void SendErase() { SendText(MakeCounted("\b \b")); }

LineEdit EditLine(CountedString& line, uint8_t byte, const LineRules& rules) {
  if (byte == '\r') return LineEdit::Enter;
  if (byte == kBackspace || byte == kDelete) {
    if (line.length == 0) return LineEdit::Ignored;
    SendErase();
    --line.length;
    return LineEdit::Erased;
  }
  if (!Takes(rules, line, byte)) return LineEdit::Ignored;
  CountedString one;
  AppendByte(one, byte);
  SendText(one);
  AppendByte(line, byte);
  return LineEdit::Added;
}
