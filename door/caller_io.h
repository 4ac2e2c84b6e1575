#pragma once
// The door's only way to the caller, the local screen and the local
// keyboard: the port and local console primitives and output to both sides. The
// input poll (input_poll.h) and the line input (field_input.h) build on it.
#include <cstdint>
#include <string>

#include "platform/charset/counted_string.h"

// Port and local console primitives.
bool RemoteByteWaiting(uint8_t port);
uint8_t ReceiveRemoteByte(uint8_t port);
void SendRemoteByte(uint8_t port, uint8_t byte);
void WriteLocalChar(uint8_t byte);
uint16_t PeekLocalKey();
uint8_t TakeLocalKey();
void GetCursorPos(uint8_t& row, uint8_t& col);
void SetCursorPos(uint8_t row, uint8_t col);
bool CarrierPresent();
// The sysop's log is told which node lost its call and why (the caller
// hung up, SIGHUP or SIGTERM, the end of a local call's keyboard); the
// carrier message goes to both sides, then the end with exit code 1.
[[noreturn]] void EndOnLostCarrier();
// The same end for a call the door itself ends (the idle limit), with `why`
// in the sysop's log: the carrier message on the local screen alone, for
// the caller is owed nothing more.
[[noreturn]] void EndAsOnLostCarrier(const std::string& why);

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
