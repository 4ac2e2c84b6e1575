#pragma once
// The sysop's chat with the caller, opened and closed with F1: a start
// screen, one shared line that both sides type into with word wrap at 75
// columns, an end screen. A marker file in the current directory shows
// that a chat is open.
#include <cstdint>
#include <string_view>

#include "platform/charset/counted_string.h"

// The chat's two screens, DOS names: the start screen in the current
// directory, the end screen at a fixed place on drive C:.
inline constexpr std::string_view kChatStartScreen = "chatstar.asc";
inline constexpr std::string_view kChatEndScreen = "c:\\bbs\\node0\\chatend.asc";

extern bool gChatOpen;  // a chat is open; set by the poll that sees F1

// Back to the start: no chat open, no suffix, the chat's file closed.
void ResetSysopChat();

// The first command-line argument, which ends the marker file's name.
void SetChatSuffix(const CountedString& suffix);

// The current line as both sides see it. Its length is the column; the
// partial word is what follows its last space, so that a backspace (even
// over a space) leaves the word that a wrap moves as the screen shows it.
struct ChatLine {
  CountedString text;
};

// A chat's pieces; the poll that saw F1 runs it (input_poll.h). Opening
// makes the marker file and sends the start screen and two lines of a
// space; gives the marker's name.
CountedString OpenChat();
// One byte from either side: shown on the shared line, which wraps.
void ServeChatByte(ChatLine& line, uint8_t byte);
// The end screen, then the marker goes.
void CloseChat(const CountedString& marker);
