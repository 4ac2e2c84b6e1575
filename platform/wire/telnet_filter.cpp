#include "platform/wire/telnet_filter.h"

#include <cstring>

using namespace telnet;

namespace {

bool DoorKeeps(uint8_t option) {
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}

bool CallerMayKeep(uint8_t option) {
  return option == kSuppressGoAhead || option == kBinary;
}

void Reply(std::string& replies, uint8_t verb, uint8_t option) {
  replies += static_cast<char>(kIac);
  replies += static_cast<char>(verb);
  replies += static_cast<char>(option);
}

// One side of an option, RFC 1143: `enable` is the caller's WILL (for
// `theirs`) or DO (for `ours`), else its WONT or DONT. `agree` and `refuse`
// are the verbs the door answers with; `keeps` whether it agrees at all. A
// request for the state in force (WILL when on, WONT when off) gets nothing.
void Negotiate(TelnetOption& state, uint8_t& refusals, bool enable, bool keeps,
               uint8_t agree, uint8_t refuse, uint8_t option,
               std::string& replies) {
  if (enable) {
    if (state == TelnetOption::WantYes) {
      state = TelnetOption::Yes;  // the answer to the door's offer
    } else if (state == TelnetOption::No) {
      if (keeps) {
        state = TelnetOption::Yes;
        Reply(replies, agree, option);
      } else if (refusals < kTelnetRefusals) {
        ++refusals;
        Reply(replies, refuse, option);
      }
    }
    return;
  }
  if (state == TelnetOption::Yes) Reply(replies, refuse, option);
  state = TelnetOption::No;
}

void OnOption(TelnetState& s, uint8_t option, std::string& replies) {
  switch (s.verb) {
    case kWill:
    case kWont:
      Negotiate(s.theirs[option], s.refusalsTheirs[option], s.verb == kWill,
                CallerMayKeep(option), kDo, kDont, option, replies);
      break;
    default:  // DO, DONT
      Negotiate(s.ours[option], s.refusalsOurs[option], s.verb == kDo,
                DoorKeeps(option), kWill, kWont, option, replies);
      break;
  }
}

}  // namespace

void TelnetStart(TelnetState& s, uint8_t (&offer)[kTelnetOfferSize]) {
  s = TelnetState{};
  const uint8_t bytes[kTelnetOfferSize] = {
      kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo,
      kSuppressGoAhead, kIac, kWill, kBinary, kIac, kDo, kBinary};
  std::memcpy(offer, bytes, kTelnetOfferSize);
  s.ours[kEcho] = s.ours[kSuppressGoAhead] = s.ours[kBinary] = TelnetOption::WantYes;
  s.theirs[kSuppressGoAhead] = s.theirs[kBinary] = TelnetOption::WantYes;
}

void TelnetStartPassive(TelnetState& s) {
  s = TelnetState{};
  s.ours[kEcho] = s.ours[kSuppressGoAhead] = s.ours[kBinary] = TelnetOption::Yes;
  s.theirs[kSuppressGoAhead] = s.theirs[kBinary] = TelnetOption::Yes;
}

size_t TelnetFilterInput(TelnetState& s, uint8_t* bytes, size_t n,
                         std::string& replies) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    switch (s.parse) {
      case TelnetParse::Data:
        if (b == kIac) {
          s.parse = TelnetParse::Command;
        } else if (s.afterCr && (b == 0 || b == '\n')) {
          s.afterCr = false;  // CR NUL and CR LF are one CR
        } else {
          s.afterCr = b == '\r';
          bytes[kept++] = b;
        }
        break;
      case TelnetParse::Command:
        s.parse = TelnetParse::Data;
        if (b == kIac) {
          s.afterCr = false;
          bytes[kept++] = kIac;  // IAC IAC: the data byte FFh
        } else if (b >= kWill) {
          s.verb = b;
          s.parse = TelnetParse::Option;
        } else if (b == kSb) {
          s.parse = TelnetParse::Sub;
        }  // any other command is taken out, and nothing more
        break;
      case TelnetParse::Option:
        OnOption(s, b, replies);
        s.parse = TelnetParse::Data;
        break;
      case TelnetParse::Sub:  // dropped whole, however long, up to IAC SE
        if (b == kIac) s.parse = TelnetParse::SubIac;
        break;
      case TelnetParse::SubIac:
        s.parse = b == kSe ? TelnetParse::Data : TelnetParse::Sub;
        break;
    }
  }
  return kept;
}

size_t TelnetEscapeInto(const uint8_t* in, size_t n, uint8_t* out, size_t room,
                        size_t& taken) {
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    // The run up to the next FFh goes in one copy.
    const void* iac = std::memchr(in + i, kIac, n - i);
    size_t run = (iac ? static_cast<const uint8_t*>(iac) - in : n) - i;
    size_t fits = run < room - written ? run : room - written;
    std::memcpy(out + written, in + i, fits);
    written += fits;
    i += fits;
    if (fits < run || i == n) break;
    if (room - written < 2) break;
    out[written++] = kIac;
    out[written++] = kIac;
    ++i;
  }
  taken = i;
  return written;
}

void TelnetNoteSent(TelnetState& s, uint8_t lastByte) {
  s.crSent = lastByte == '\r' && s.ours[kBinary] == TelnetOption::No;
}

bool TelnetNulOwed(TelnetState& s, int next) {
  bool owed = s.crSent && next != '\n';
  s.crSent = false;
  return owed;
}
