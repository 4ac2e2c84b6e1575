#include "door/input_poll.h"

#include "door/caller_io.h"
#include "door/door_info.h"
#include "door/idle_limit.h"
#include "door/status_lines.h"
#include "door/sysop_chat.h"
#include "door/sysop_keys.h"
#include "door/sysop_programs.h"
#include "door/time_accounting.h"
#include "platform/platform.h"

namespace {

constexpr int kNoScan = -1;

void RunChat();

// Serves an extended key of the local keyboard by its scan code. F1 and F5
// leave the cursor where the chat or the shell left it.
void ServeSysopKey(int scan, uint8_t& row, uint8_t& col) {
  switch (scan) {
    case kScanF1:
      if (!gChatOpen) {
        gChatOpen = true;
        RunChat();
        GetCursorPos(row, col);
      } else {
        gChatOpen = false;
      }
      break;
    case kScanF5:
      DosShell();
      GetCursorPos(row, col);
      break;
    case kScanF6:
      RunUserEditor();
      break;
    case kScanF10:
      ToggleStatusMode();
      break;
    case kScanUp:
      AddMinute();
      break;
    case kScanDown:
      TakeMinute();
      break;
    default:
      break;  // a key without a meaning is only dropped
  }
}

// The local keyboard step. Gives the scan code of the key seen, or kNoScan.
int PollKeyboard(PolledInput& input, uint8_t& row, uint8_t& col) {
  uint16_t key = PeekLocalKey();
  if (key == kNoKey) return kNoScan;
  int scan = key >> 8;
  uint8_t character = key & 0xFF;
  if (character != 0 && scan != 0xFF) {
    input.byte = TakeLocalKey();
    input.got = true;
    return scan;
  }
  // An extended key, or a code with scan code FFh: taken out of the buffer
  // so that it is not seen again; only an extended key is served.
  TakeLocalKey();
  if (character == 0) ServeSysopKey(scan, row, col);
  return scan;
}

}  // namespace

PolledInput PollInput(StatusRedraw redraw) {
  uint8_t row, col;
  GetCursorPos(row, col);
  PolledInput input;
  if (Baud() != 0 && RemoteByteWaiting(ComPort())) {
    input.fromCaller = true;
    input.got = true;
    input.byte = ReceiveRemoteByte(ComPort());
  }
  // A byte from the caller leaves the keyboard to the next poll, so that
  // neither byte is lost.
  int scan = input.fromCaller ? kNoScan : PollKeyboard(input, row, col);

  int16_t before = TimeLeft();
  UpdateTimeLeft();
  int16_t after = TimeLeft();
  AttachedTellListing(View(UserName()), after,
                     gChatOpen ? NodeDoing::Chat : NodeDoing::Field);

  if (StatusRedrawDue(scan, redraw == StatusRedraw::Now, before, after, row, input.byte))
    DrawStatus(gStatusShown);

  if (!CarrierPresent()) EndOnLostCarrier();
  ServeIdleLimit();
  SetCursorPos(row, col);
  return input;
}

// The chat's wait checks after each poll that took no byte whether F1
// closed the chat, so that closing it isn't delayed by a sleep.
PolledInput AwaitByte(AwaitUntil until) {
  for (;;) {
    PolledInput input = PollInput(StatusRedraw::WhenDue);
    if (input.got && input.byte != kNoByte) return input;
    if (until == AwaitUntil::ByteOrChatClosed && !gChatOpen) return PolledInput{};
    if (!input.got) WaitForInput();
  }
}

// --- The chat, inside the poll that saw F1 -----------------------------------

namespace {

// Bytes from the caller and from the sysop's keyboard are served alike.
void ChatLoop() {
  ChatLine line;
  do {
    PolledInput input = AwaitByte(AwaitUntil::ByteOrChatClosed);
    if (input.got) ServeChatByte(line, input.byte);
  } while (gChatOpen);
}

// The forced polls at the start and the end redraw the status lines; a
// byte they take is dropped.
void ForcedPoll() { PollInput(StatusRedraw::Now); }

// One chat, until F1 comes again.
void RunChat() {
  CountedString marker = OpenChat();
  ForcedPoll();
  ChatLoop();
  CloseChat(marker);
  ForcedPoll();
}

}  // namespace
