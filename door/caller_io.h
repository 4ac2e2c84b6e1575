#pragma once
// The door's only way to the caller, the local screen and the local
// keyboard: the port and console primitives, output to both sides, and the
// input poll that is also the door's heartbeat (sysop keys, time, status
// lines, carrier).
#include <cstdint>

#include "platform/charset/counted_string.h"

// Port and console primitives.
bool RemoteByteWaiting(uint8_t port);
uint8_t ReceiveRemoteByte(uint8_t port);
void SendRemoteByte(uint8_t port, uint8_t byte);
void WriteLocalChar(uint8_t byte);
uint16_t PeekLocalKey();
uint8_t TakeLocalKey();
void GetCursorPos(uint8_t& row, uint8_t& col);
void SetCursorPos(uint8_t row, uint8_t col);
bool CarrierPresent();
// The carrier message to both sides, then the end with exit code 1.
[[noreturn]] void EndOnLostCarrier();

// Each byte first to the caller (when on line), then to the local screen.
void SendText(const CountedString& text);
// As SendText, then CR LF; an empty text goes out as one space.
void SendLine(const CountedString& text);
// CR and LF, each to the caller and then to the screen.
void SendLineEnd();
// `colour` when the caller shows ANSI colour, else the empty string.
CountedString IfAnsi(const CountedString& colour);

constexpr uint8_t kNoByte = 0xFF;

// One look at the caller's line and the local keyboard, without waiting.
// Gives 1 when the byte came from the caller; `got` says whether a byte is
// handed back in `inByte` (kNoByte when there is none).
uint8_t PollInput(uint8_t force, uint8_t& inByte, uint8_t& got);
// A poll that, when it found nothing, then sleeps until there may be
// something (input, a hang-up, the next minute, a quarter second).
uint8_t PollOrIdle(uint8_t force, uint8_t& inByte, uint8_t& got);

// Reads a line of at most `maxLength` characters, echoed to both sides.
void ReadField(int16_t maxLength, int16_t startLength, CountedString& text);
