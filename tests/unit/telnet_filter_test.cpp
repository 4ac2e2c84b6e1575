#include "platform/wire/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace telnet;

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

struct Filtered {
  std::string data;
  std::string replies;
};

// Feeds `stream` cut at the given points, each piece as one read.
Filtered Feed(TelnetState& s, const std::string& stream, const std::vector<size_t>& cuts) {
  Filtered f;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t end : ends) {
    std::string piece = stream.substr(from, end - from);
    size_t kept = TelnetFilterInput(s, reinterpret_cast<uint8_t*>(piece.data()),
                                    piece.size(), f.replies);
    f.data.append(piece, 0, kept);
    from = end;
  }
  return f;
}

Filtered FeedOffered(const std::string& stream, const std::vector<size_t>& cuts = {}) {
  TelnetState s;
  uint8_t offer[kTelnetOfferSize];
  TelnetStart(s, offer);
  return Feed(s, stream, cuts);
}

constexpr int kNaws = 31;
constexpr int kTtype = 24;
constexpr int kLinemode = 34;

// What a client sends at the start and while typing: data with an IAC IAC,
// every two-byte command, the answers to the offer, its own requests, a
// window size, a long subnegotiation and CR in its three forms.
std::string MixedStream() {
  std::string s = "Ab";
  s += Bytes({kIac, kIac}) + "c";
  for (int command = 241; command <= 249; ++command) s += Bytes({kIac, command});
  s += Bytes({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead});
  s += Bytes({kIac, kDont, kBinary, kIac, kWill, kBinary});
  s += Bytes({kIac, kWill, kNaws, kIac, kWill, kTtype, kIac, kDo, kLinemode});
  s += "d\r";
  s += Bytes({0});
  s += Bytes({kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe});
  s += "e\r\nf";
  s += Bytes({kIac, kSb, kTtype});
  s += std::string(600, 'x') + Bytes({kIac, kIac}) + std::string(10, 'y');
  s += Bytes({kIac, kSe});
  s += "g\r";
  return s;
}

const std::string kMixedData = "Ab\xff" "cd\re\rfg\r";
const std::string kMixedReplies =
    Bytes({kIac, kDont, kNaws, kIac, kDont, kTtype, kIac, kWont, kLinemode});

TEST(TelnetFilter, EveryCutOfTheStreamGivesTheSameDataAndReplies) {
  const std::string stream = MixedStream();
  Filtered whole = FeedOffered(stream);
  EXPECT_EQ(whole.data, kMixedData);
  EXPECT_EQ(whole.replies, kMixedReplies);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    Filtered two = FeedOffered(stream, {cut});
    ASSERT_EQ(two.data, kMixedData) << "cut at " << cut;
    ASSERT_EQ(two.replies, kMixedReplies) << "cut at " << cut;
  }
  std::vector<size_t> everyByte;
  for (size_t at = 1; at < stream.size(); ++at) everyByte.push_back(at);
  Filtered single = FeedOffered(stream, everyByte);
  EXPECT_EQ(single.data, kMixedData);
  EXPECT_EQ(single.replies, kMixedReplies);
}

TEST(TelnetFilter, CrAtTheEndOfAReadStillTakesItsNulOrLf) {
  struct Case {
    std::string stream;
    std::string data;
  } cases[] = {
      {"a\r" + Bytes({0}) + "b", "a\rb"},
      {"a\r\nb", "a\rb"},
      {"a\r\r\n", "a\r\r"},
      {"a\rb\n", "a\rb\n"},  // an LF after data stays
      {"\n\r" + Bytes({0, 0}), "\n\r" + Bytes({0})},
      {"a\r" + Bytes({kIac, 241}) + "\n", "a\r"},  // a command between
      {"a\r" + Bytes({kIac, kIac}) + "\n", "a\r\xff\n"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
      std::vector<size_t> cuts;
      if (cut > 0 && cut < c.stream.size()) cuts.push_back(cut);
      EXPECT_EQ(FeedOffered(c.stream, cuts).data, c.data) << "cut " << cut;
    }
  }
}

TEST(TelnetFilter, OfferIsTheFiveKeptOptions) {
  TelnetState s;
  uint8_t offer[kTelnetOfferSize];
  TelnetStart(s, offer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(offer), kTelnetOfferSize),
            Bytes({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo,
                   kSuppressGoAhead, kIac, kWill, kBinary, kIac, kDo, kBinary}));
}

// The caller's messages one after another, each with the reply it gets.
TEST(TelnetFilter, RepliesFollowRfc1143WithoutLoops) {
  struct Step {
    int verb;
    int option;
    std::string reply;  // empty: no reply
  } steps[] = {
      // Acknowledgements of the offer get no answer; a repeat neither.
      {kDo, kEcho, ""},
      {kDo, kEcho, ""},
      {kWill, kBinary, ""},
      // The caller refuses an offered option: accepted without answer.
      {kDont, kSuppressGoAhead, ""},
      {kDont, kSuppressGoAhead, ""},
      // Asked again later, the door agrees: it keeps what it offered.
      {kDo, kSuppressGoAhead, Bytes({kIac, kWill, kSuppressGoAhead})},
      // Turned off from the on state: confirmed once.
      {kDont, kEcho, Bytes({kIac, kWont, kEcho})},
      {kDont, kEcho, ""},
      {kWont, kBinary, Bytes({kIac, kDont, kBinary})},
      {kWont, kBinary, ""},
      // Unknown options are refused each time they are asked; WONT/DONT,
      // the state in force, get nothing.
      {kWill, kNaws, Bytes({kIac, kDont, kNaws})},
      {kWill, kNaws, Bytes({kIac, kDont, kNaws})},
      {kWont, kNaws, ""},
      {kDo, kTtype, Bytes({kIac, kWont, kTtype})},
      {kDo, kTtype, Bytes({kIac, kWont, kTtype})},
      {kDont, kTtype, ""},
      // The caller offering to echo is refused: the door echoes.
      {kWill, kEcho, Bytes({kIac, kDont, kEcho})},
      // A caller's DO for an option only it may do.
      {kDo, 200, Bytes({kIac, kWont, 200})},
  };
  TelnetState s;
  uint8_t offer[kTelnetOfferSize];
  TelnetStart(s, offer);
  for (const Step& step : steps) {
    Filtered f = Feed(s, Bytes({kIac, step.verb, step.option}), {});
    EXPECT_EQ(f.data, "");
    EXPECT_EQ(f.replies, step.reply) << step.verb << " " << step.option;
  }
}

// A connection the BBS negotiated: the five options are in force, so the
// caller's confirmations get nothing; the rest is as on an offered line.
TEST(TelnetFilter, PassiveStartHasTheFiveOptionsInForce) {
  struct Step {
    int verb;
    int option;
    std::string reply;
  } steps[] = {
      {kDo, kEcho, ""},
      {kDo, kSuppressGoAhead, ""},
      {kWill, kSuppressGoAhead, ""},
      {kDo, kBinary, ""},
      {kWill, kBinary, ""},
      {kWont, kEcho, ""},  // the caller never echoed
      {kDont, kEcho, Bytes({kIac, kWont, kEcho})},
      {kDo, kEcho, Bytes({kIac, kWill, kEcho})},
      {kWont, kBinary, Bytes({kIac, kDont, kBinary})},
      {kWill, kBinary, Bytes({kIac, kDo, kBinary})},
      {kWill, kNaws, Bytes({kIac, kDont, kNaws})},
      {kWill, kEcho, Bytes({kIac, kDont, kEcho})},
  };
  TelnetState s;
  TelnetStartPassive(s);
  for (const Step& step : steps) {
    Filtered f = Feed(s, Bytes({kIac, step.verb, step.option}), {});
    EXPECT_EQ(f.replies, step.reply) << step.verb << " " << step.option;
  }
  // And its CR needs no NUL: BINARY is in force towards the caller.
  TelnetNoteSent(s, '\r');
  EXPECT_FALSE(TelnetNulOwed(s, 'x'));
}

// A peer that asks again and again for an option the door refuses gets a
// refusal each time, up to the limit per option and direction, then none.
TEST(TelnetFilter, RefusalsRepeatUpToTheLimitPerOptionAndDirection) {
  TelnetState s;
  uint8_t offer[kTelnetOfferSize];
  TelnetStart(s, offer);
  std::string asked;
  for (int i = 0; i < 12; ++i)
    asked += Bytes({kIac, kWill, kNaws, kIac, kDo, kNaws, kIac, kDo, kTtype, kIac, kWill, kEcho});
  Filtered f = Feed(s, asked, {});
  std::string expected;
  for (int i = 0; i < kTelnetRefusals; ++i)
    expected += Bytes({kIac, kDont, kNaws, kIac, kWont, kNaws, kIac, kWont, kTtype, kIac, kDont,
                       kEcho});
  EXPECT_EQ(f.replies, expected);
  // Options the door keeps are not counted: turned off and on, each time
  // answered.
  std::string toggles;
  std::string answers;
  for (int i = 0; i < 12; ++i) {
    toggles += Bytes({kIac, kDont, kEcho, kIac, kDo, kEcho});
    answers += Bytes({kIac, kWont, kEcho, kIac, kWill, kEcho});
  }
  Feed(s, Bytes({kIac, kDo, kEcho}), {});  // the answer to the offer
  EXPECT_EQ(Feed(s, toggles, {}).replies, answers);
}

// What the door sends, as the line sends it: in runs that end at a CR, a
// NUL settled before each run and at the end (a wait).
std::string Sent(TelnetState& s, const std::vector<std::string>& writes) {
  std::string out;
  for (const std::string& w : writes) {
    size_t at = 0;
    while (at < w.size()) {
      if (TelnetNulOwed(s, static_cast<uint8_t>(w[at]))) out += '\0';
      size_t cr = w.find('\r', at);
      size_t end = cr == std::string::npos ? w.size() : cr + 1;
      out += w.substr(at, end - at);
      TelnetNoteSent(s, static_cast<uint8_t>(w[end - 1]));
      at = end;
    }
  }
  if (TelnetNulOwed(s, -1)) out += '\0';
  return out;
}

TEST(TelnetFilter, CrWithoutLfIsCrNulWhileTheCallerRefusesBinary) {
  struct Case {
    std::vector<std::string> writes;
    std::string refused;  // sent while the caller refuses BINARY
  } cases[] = {
      {{"a\r\nb"}, "a\r\nb"},
      {{"a\r", "\n"}, "a\r\n"},
      {{"a\rb"}, std::string("a\r\0b", 4)},
      {{"\r\r\n"}, std::string("\r\0\r\n", 4)},
      {{"a\r"}, std::string("a\r\0", 3)},
      {{"a\r", "", "b"}, std::string("a\r\0b", 4)},
      {{"\n\r", std::string(1, '\0')}, std::string("\n\r\0\0", 4)},
  };
  for (const Case& c : cases) {
    TelnetState refused;
    uint8_t offer[kTelnetOfferSize];
    TelnetStart(refused, offer);
    Feed(refused, Bytes({kIac, kDont, kBinary}), {});
    EXPECT_EQ(Sent(refused, c.writes), c.refused) << c.writes[0];
    // Before the caller's answer, and once he agreed, a CR is a CR.
    std::string plain;
    for (const std::string& w : c.writes) plain += w;
    TelnetState offered;
    TelnetStart(offered, offer);
    EXPECT_EQ(Sent(offered, c.writes), plain);
    Feed(offered, Bytes({kIac, kDo, kBinary}), {});
    EXPECT_EQ(Sent(offered, c.writes), plain);
  }
}

TEST(TelnetFilter, UnterminatedSubnegotiationHoldsUntilItsEnd) {
  TelnetState s;
  uint8_t offer[kTelnetOfferSize];
  TelnetStart(s, offer);
  EXPECT_EQ(Feed(s, std::string("a") + Bytes({kIac, kSb, kNaws, 0, 80}), {}).data, "a");
  // Still inside: IAC IAC and anything else belong to it.
  EXPECT_EQ(Feed(s, std::string("typed") + Bytes({kIac, kIac, kIac, kWill, kNaws}), {}).data, "");
  EXPECT_EQ(Feed(s, Bytes({kIac, kSe}) + "b", {}).data, "b");
}

TEST(TelnetFilter, EscapesFfAsIacIacWhereItFits) {
  const std::string in = "a\xff" "b\xff\xff";
  uint8_t out[16];
  size_t taken = 0;
  size_t n = TelnetEscapeInto(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                              out, sizeof out, taken);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a\xff\xff" "b\xff\xff\xff\xff");
  EXPECT_EQ(taken, in.size());
  // With room for 2 bytes only "a" fits whole: an FFh is never split.
  n = TelnetEscapeInto(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out, 2, taken);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a");
  EXPECT_EQ(taken, 1u);
  n = TelnetEscapeInto(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out, 3, taken);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a\xff\xff");
  EXPECT_EQ(taken, 2u);
}

}  // namespace
