#pragma once
// The door's only way to the caller, the local screen and the local
// keyboard: the port and console primitives and output to both sides. The
// input poll (input_poll.h) and the line input (field_input.h) build on it.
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

// What a poll hands back when it took no byte.
constexpr uint8_t kNoByte = 0xFF;
