#pragma once
// What a caller typed into the number field: a board's internet address
// (HOST, HOST:PORT, telnet://, ssh:// or rlogin://HOST[:PORT]), a telephone
// number, or text that is neither and is never contacted.
#include <cstdint>
#include <string>
#include <string_view>

enum class BoardProtocol : uint8_t { Telnet, Ssh, Rlogin };

struct BoardAddress {
  BoardProtocol protocol = BoardProtocol::Telnet;
  std::string host;  // in lower case; an IPv6 address without its brackets
  uint16_t port = 23;
};

enum class NumberKind : uint8_t { Text, Address, Phone };

struct NumberField {
  NumberKind kind = NumberKind::Text;
  BoardAddress address;  // kind Address
  std::string digits;    // kind Phone: the number's digits alone
};

// Reads a number field (its padding already off). HOST is a DNS name with
// at least one dot and a letter in its last label (letters, digits and
// hyphens), four decimal numbers 0-255 without leading zeros, or an IPv6
// address in brackets; PORT is 1-65535 without leading zeros, 23, 22 or 513
// by default. The scheme's case does not matter, nor the host's. Digits,
// blanks and + - ( ) / . with at least five digits are a telephone number.
NumberField ReadNumberField(std::string_view field);

// "telnet", "ssh" or "rlogin".
std::string_view ProtocolName(BoardProtocol protocol);
// The address as the list tool writes it: PROTOCOL://host:port, an IPv6
// host in brackets.
std::string AddressText(const BoardAddress& address);
// The same written over `text`, which keeps its room.
void AddressTextInto(const BoardAddress& address, std::string& text);
