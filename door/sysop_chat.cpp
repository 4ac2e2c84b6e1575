#include "door/sysop_chat.h"

#include <string_view>

#include "door/caller_io.h"
#include "door/line_edit.h"
#include "platform/files/dos_files.h"
#include "platform/files/text_file.h"

bool gChatOpen = false;

namespace {

constexpr int16_t kWrapColumn = 75;
constexpr uint8_t kSpace = ' ';

CountedString chatSuffix;
TextFile chatFile;  // the marker and the two screens, one at a time

CountedString MarkerName() {
  CountedString name = MakeCounted("door");
  Append(name, View(chatSuffix));
  Append(name, ".txt");
  return name;
}

// A failed create or write leaves no file, or an empty one; the chat goes
// on either way.
void CreateMarker(const CountedString& name) {
  if (TextCreate(chatFile, View(name)) == 0)
    TextWriteLine(chatFile, "Natter V0.1");
  TextClose(chatFile);
}

// Sends every line of a screen file, `prefix` in front of each, after one
// line of a space. A file that can't be opened counts as an empty one: a
// single empty line.
void SendScreenFile(std::string_view name, const CountedString& prefix) {
  SendLine(MakeCounted(" "));
  bool open = TextOpenRead(chatFile, name) == 0;
  bool atEnd = true;
  do {
    CountedString line;
    if (open) TextReadLine(chatFile, line);
    CountedString out = prefix;
    Append(out, View(line));
    SendLine(out);
    if (open) TextAtEnd(chatFile, atEnd);
  } while (!atEnd);
  TextClose(chatFile);
}

// Where the partial word starts, or -1 when the line holds no space.
int PartialWordStart(const ChatLine& line) {
  for (int i = line.text.length; i > 0; --i)
    if (static_cast<uint8_t>(line.text.chars[i - 1]) == kSpace) return i;
  return -1;
}

// The line is full: its unfinished word is erased and sent again at the
// start of the next line. A line without a space is kept whole, and the
// next one starts empty.
void WrapLine(ChatLine& line) {
  int start = PartialWordStart(line);
  CountedString word;
  if (start >= 0) {
    Append(word, std::string_view(line.text.chars + start,
                                  static_cast<size_t>(line.text.length - start)));
  }
  for (int i = 0; i < word.length; ++i) SendErase();
  SendLineEnd();
  SendText(word);
  line.text = word;
}

}  // namespace

// Every byte but CR, BS and DEL, control bytes included, is shown and
// takes a column; the wrap keeps the line shorter than any limit.
constexpr LineRules kChatRules = {INT16_MAX, false};

void ServeChatByte(ChatLine& line, uint8_t byte) {
  switch (EditLine(line.text, byte, kChatRules)) {
    case LineEdit::Enter:
      SendLineEnd();
      line.text.length = 0;
      break;
    case LineEdit::Added:
      if (line.text.length >= kWrapColumn) WrapLine(line);
      break;
    case LineEdit::Erased:
    case LineEdit::Ignored: break;
  }
}

void ResetSysopChat() {
  gChatOpen = false;
  chatSuffix = CountedString{};
  TextDiscard(chatFile);
}

void SetChatSuffix(const CountedString& suffix) { chatSuffix = suffix; }

CountedString OpenChat() {
  CountedString marker = MarkerName();
  CreateMarker(marker);
  SendScreenFile(kChatStartScreen, CountedString{});
  SendLine(MakeCounted(" "));
  SendLine(MakeCounted(" "));
  return marker;
}

void CloseChat(const CountedString& marker) {
  SendScreenFile(kChatEndScreen, IfAnsi(MakeCounted("\x1b[0m")));
  DosDelete(View(marker));
}
