#pragma once
// The telnet protocol (RFC 854) on a caller's line, as steps over the
// line's own buffers: received bytes are filtered in the buffer they were
// read into, sent bytes are escaped into the queue they leave from. Options
// follow RFC 1143: the door offers (or, on a line the BBS negotiated,
// finds in force) and keeps ECHO, SUPPRESS-GO-AHEAD and BINARY
// (SUPPRESS-GO-AHEAD and BINARY both ways) and refuses the rest, each time
// it is asked, up to kTelnetRefusals times per option and direction.
#include <cstddef>
#include <cstdint>
#include <string>

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

enum class TelnetParse : uint8_t { Data, Command, Option, Sub, SubIac };
// An option's state on one side (RFC 1143 without the queue: the door never
// changes its mind, so it never asks to turn an option off).
enum class TelnetOption : uint8_t { No, Yes, WantYes };

struct TelnetState {
  TelnetParse parse = TelnetParse::Data;
  uint8_t verb = 0;      // WILL, WONT, DO or DONT awaiting its option byte
  bool afterCr = false;  // the last data byte was CR: a NUL or LF after it goes
  bool crSent = false;   // the door's last data byte was a CR that may owe a NUL
  TelnetOption ours[256] = {};    // what the door does (it says WILL/WONT)
  TelnetOption theirs[256] = {};  // what the caller does (it says WILL/WONT)
  uint8_t refusalsOurs[256] = {};  // refusals given so far, per option
  uint8_t refusalsTheirs[256] = {};
};

constexpr size_t kTelnetOfferSize = 15;
// A caller who asks for an option more often than this gets no more
// answers for it: no two programs ever loop.
constexpr uint8_t kTelnetRefusals = 8;

// Starts the protocol on a fresh state and gives the door's offer, to be
// sent in one write before anything else.
void TelnetStart(TelnetState& s, uint8_t (&offer)[kTelnetOfferSize]);
// Starts it on a connection the BBS has negotiated: no offer, the five
// options in force.
void TelnetStartPassive(TelnetState& s);

// Takes the protocol out of `n` received bytes, in place: gives how many
// data bytes are left at the front of `bytes`. Replies to the caller's
// requests are appended to `replies`, to be sent as they are (not escaped).
// Any cut of a stream into reads gives the same data and the same replies.
size_t TelnetFilterInput(TelnetState& s, uint8_t* bytes, size_t n,
                         std::string& replies);

// Copies data bytes into `out` (room `room`), each FFh as IAC IAC, as far
// as they fit whole: gives the bytes written and sets `taken` to the count
// of `in` bytes they hold.
size_t TelnetEscapeInto(const uint8_t* in, size_t n, uint8_t* out, size_t room,
                        size_t& taken);

// The CR rule of what the door sends (RFC 854): while the caller refuses
// BINARY towards him, a CR not followed by LF is CR NUL. The data goes out
// in runs that end at a CR (TelnetNoteSent after each run); before the next
// run, a reply or a wait, TelnetNulOwed says whether a NUL goes first.
void TelnetNoteSent(TelnetState& s, uint8_t lastByte);
// `next` the first byte of what follows, or -1 for a reply or a wait.
bool TelnetNulOwed(TelnetState& s, int next);
