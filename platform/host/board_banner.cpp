/*
 * Passes received bytes through two layers: FeedBanner takes out telnet commands and answers
 * offers, then Data reduces escape sequences and control bytes before Show adds to the line. The
 * state of both layers is kept in the BoardBanner, so a command or sequence split between two
 * reads goes on where it stopped.
 */
#include "platform/host/board_banner.h"

#include "platform/charset/cp437.h"

namespace {

// These values are stored in `BoardBanner::parse`, which starts at 0, so kData must stay first.
enum Parse : uint8_t { kData, kCommand, kOption, kSub, kSubIac };

// RFC 854's command bytes.
namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
}  // namespace telnet

void Show(BoardBanner& b, char32_t c) {
  if (b.done) return;
  AppendUtf8(b.line, c);
  // This counts characters, not bytes: 80 glyphs of three UTF-8 bytes each make a line of 240
  // bytes.
  if (++b.chars == kBannerChars) b.done = true;
}

void Refuse(BoardBanner& b, uint8_t option, std::string& replies) {
  bool will = b.verb == telnet::kWill;
  bool* refused = will ? b.refusedWill : b.refusedDo;
  if (refused[option]) return;
  refused[option] = true;
  // For example 255 251 1 (WILL, option 1) is answered with 255 254 1 (DONT).
  replies += static_cast<char>(telnet::kIac);
  replies += static_cast<char>(will ? telnet::kDont : telnet::kWont);
  replies += static_cast<char>(option);
}

// A data byte, after the telnet layer.
void Data(BoardBanner& b, uint8_t c) {
  if (b.escape == 1) {  // ESC [ starts a sequence; ESC and any other byte is one
    b.escape = c == '[' ? 2 : 0;
    return;
  }
  if (b.escape == 2) {  // parameters until the final byte, 40h-7Eh
    if (c >= 0x40 && c <= 0x7e) b.escape = 0;
    return;
  }
  if (c == '\r' || c == '\n') {
    if (b.chars > 0) b.done = true;
    return;
  }
  if (c == 0x1b) {
    b.escape = 1;
    Show(b, U'?');
    return;
  }
  if (c < 0x20 || c == 0x7f) {
    Show(b, U'?');
    return;
  }
  Show(b, c < 0x80 ? static_cast<char32_t>(c) : Cp437ToUnicode(c));
}

}  // namespace

void FeedBanner(BoardBanner& b, const uint8_t* bytes, size_t n, std::string& replies) {
  for (size_t i = 0; i < n && !b.done; ++i) {
    uint8_t c = bytes[i];
    switch (b.parse) {
      case kData:
        if (c == telnet::kIac) b.parse = kCommand;
        else Data(b, c);
        break;
      case kCommand:
        // A doubled 255 stands for one data byte of that value.
        if (c == telnet::kIac) {
          b.parse = kData;
          Data(b, c);
        } else if (c >= telnet::kWill) {
          b.parse = kOption;
          b.verb = c;
        } else {
          // Commands below 251 other than SB have no option byte and end here.
          b.parse = c == telnet::kSb ? kSub : kData;
        }
        break;
      case kOption:
        if (b.verb == telnet::kWill || b.verb == telnet::kDo) Refuse(b, c, replies);
        b.verb = 0;
        b.parse = kData;
        break;
      case kSub:
        if (c == telnet::kIac) b.parse = kSubIac;
        break;
      case kSubIac:
        // A doubled 255 goes back to kSub, so in 255 255 240 the 240 is still payload and does not
        // end the subnegotiation.
        b.parse = c == telnet::kSe ? kData : kSub;
        break;
    }
  }
}
