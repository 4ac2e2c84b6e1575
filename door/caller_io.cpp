#include "door/caller_io.h"

#include "door/door_info.h"
#include "platform/platform.h"

// --- Primitives -------------------------------------------------------------
// The line of `port` is the one opened for ComPort at start; the port
// argument is kept for the shape of the PC services.

bool RemoteByteWaiting(uint8_t) { return LineByteWaiting(); }
uint8_t ReceiveRemoteByte(uint8_t) { return LineReceiveByte(); }
void SendRemoteByte(uint8_t, uint8_t byte) { LineSendByte(byte); }
void WriteLocalChar(uint8_t byte) { ConsoleWriteChar(byte); }
uint16_t PeekLocalKey() { return KeyPeek(); }
uint8_t TakeLocalKey() { return static_cast<uint8_t>(KeyTake() & 0xFF); }
void GetCursorPos(uint8_t& row, uint8_t& col) { ConsoleGetCursor(row, col); }
void SetCursorPos(uint8_t row, uint8_t col) { ConsoleSetCursor(row, col); }
// SIGHUP or SIGTERM ends a local call too, and so does the end of the local
// keyboard, its only way in: a script that pipes keys in never leaves the
// door waiting.
bool CarrierPresent() {
  return !HangupSignalled() && (Baud() == 0 ? !KeyboardEnded() : LineCarrier());
}

namespace {

constexpr std::string_view kCarrierLine = "Carrier lost, Returning to board....\r\n";

std::string WhyCallLost() {
  if (HangupSignalled())
    return std::string(HangupSignalName()) + " came: the call counts as lost";
  if (Baud() == 0) return "the local keyboard came to its end (a local call)";
  return "the caller hung up (carrier lost)";
}

}  // namespace

void EndOnLostCarrier() {
  SysopDiagnostic(NodeLabel() + ": " + WhyCallLost());
  SendLine(MakeCounted(kCarrierLine.substr(0, kCarrierLine.size() - 2)));
  PlatformExit(1);
}

void EndAsOnLostCarrier(const std::string& why) {
  SysopDiagnostic(NodeLabel() + ": " + why);
  ConsoleWriteChars(reinterpret_cast<const uint8_t*>(kCarrierLine.data()), kCarrierLine.size());
  PlatformExit(1);
}

// --- Output -----------------------------------------------------------------

namespace {

void SendByte(uint8_t byte) {
  if (Baud() != 0) SendRemoteByte(ComPort(), byte);
  WriteLocalChar(byte);
}

}  // namespace

// Both sides queue what they get until the door waits, so the bytes go to
// the caller first and to the screen next in whole runs; what each side
// sees, and in which order, is the same as byte by byte.
void SendText(const CountedString& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.chars);
  if (Baud() != 0) LineSendBytes(bytes, text.length);
  ConsoleWriteChars(bytes, text.length);
}

void SendLineEnd() {
  SendByte('\r');
  SendByte('\n');
}

void SendLine(const CountedString& text) {
  SendText(text.length == 0 ? MakeCounted(" ") : text);
  SendLineEnd();
}

CountedString IfAnsi(const CountedString& colour) {
  return Ansi() != 0 ? colour : CountedString{};
}
