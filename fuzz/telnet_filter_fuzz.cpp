// The telnet filter of a caller's line.
//
// The input is what a caller's program sends, to a door that offered its
// options and to one that found them in force (telnet-passive:). Checked:
// - fed whole, one byte at a time and in random pieces, the same data and
//   the same replies come out;
// - a reference that reads the whole input with look-ahead (a command is
//   taken only when complete; a subnegotiation up to its IAC SE) gives the
//   same data, and its table of RFC 1143 answers the same replies, each
//   unknown option refused each time up to 8 times per direction;
// - every reply is IAC, a verb and an option, and no option gets more
//   replies than the caller sent requests for it;
// - the door's escaping of the input read as data, sent in random runs as
//   the line sends it, is the data with each FFh doubled and, while the
//   caller refuses BINARY by the reference, a NUL after each CR that no LF
//   follows; filtered again it gives the data back (with CR NUL and CR LF
//   as one CR), in any room.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/wire/telnet_filter.h"

namespace {

using namespace telnet;

struct Output {
  std::string data;
  std::string replies;
};

void Start(TelnetState& s, bool passive) {
  uint8_t offer[kTelnetOfferSize];
  if (passive) TelnetStartPassive(s);
  else TelnetStart(s, offer);
}

Output Feed(TelnetState& s, const uint8_t* bytes, const std::vector<size_t>& pieces) {
  Output out;
  size_t at = 0;
  for (size_t n : pieces) {
    std::string piece(reinterpret_cast<const char*>(bytes + at), n);
    size_t kept = TelnetFilterInput(s, reinterpret_cast<uint8_t*>(piece.data()), n,
                                    out.replies);
    FUZZ_CHECK(kept <= n, "kept %zu of %zu", kept, n);
    out.data.append(piece, 0, kept);
    at += n;
  }
  return out;
}

Output Feed(bool passive, const uint8_t* bytes, const std::vector<size_t>& pieces) {
  TelnetState s;
  Start(s, passive);
  return Feed(s, bytes, pieces);
}

// The reference: whole-input look-ahead and the RFC 1143 table written out.
enum class State { No, Yes, WantYes };
struct Side {
  State state = State::No;
  int refusals = 0;
};

struct Reference {
  std::map<int, Side> ours, theirs;  // by option
  std::string replies;
  std::map<int, int> requests;       // by option, what the caller sent

  explicit Reference(bool passive) {
    State start = passive ? State::Yes : State::WantYes;
    for (int o : {kEcho, kSuppressGoAhead, kBinary}) ours[o].state = start;
    for (int o : {kSuppressGoAhead, kBinary}) theirs[o].state = start;
  }

  void Reply(int verb, int option) {
    replies += static_cast<char>(kIac);
    replies += static_cast<char>(verb);
    replies += static_cast<char>(option);
  }

  void Request(int verb, int option) {
    ++requests[option];
    bool will = verb == kWill || verb == kWont;
    bool on = verb == kWill || verb == kDo;
    Side& side = will ? theirs[option] : ours[option];
    bool agrees = will ? (option == kSuppressGoAhead || option == kBinary)
                       : (option == kEcho || option == kSuppressGoAhead || option == kBinary);
    int yes = will ? kDo : kWill;
    int no = will ? kDont : kWont;
    if (on && side.state == State::No && agrees) {
      side.state = State::Yes;
      Reply(yes, option);
    } else if (on && side.state == State::No && side.refusals < 8) {
      ++side.refusals;
      Reply(no, option);
    } else if (on && side.state == State::WantYes) {
      side.state = State::Yes;
    } else if (!on && side.state == State::Yes) {
      side.state = State::No;
      Reply(no, option);
    } else if (!on) {
      side.state = State::No;
    }
  }
};

Output ByReference(const std::string& in, Reference& ref) {
  Output out;
  bool afterCr = false;
  size_t i = 0;
  while (i < in.size()) {
    uint8_t b = static_cast<uint8_t>(in[i]);
    if (b != kIac) {
      if (afterCr && (b == 0 || b == '\n')) {
        afterCr = false;
      } else {
        out.data += static_cast<char>(b);
        afterCr = b == '\r';
      }
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) break;  // cut off: nothing more comes
    uint8_t command = static_cast<uint8_t>(in[i + 1]);
    if (command == kIac) {
      out.data += static_cast<char>(kIac);
      afterCr = false;
      i += 2;
    } else if (command >= kWill) {
      if (i + 2 >= in.size()) break;
      ref.Request(command, static_cast<uint8_t>(in[i + 2]));
      i += 3;
    } else if (command == kSb) {
      size_t j = i + 2;
      while (j + 1 < in.size() && !(static_cast<uint8_t>(in[j]) == kIac &&
                                    static_cast<uint8_t>(in[j + 1]) == kSe)) {
        j += static_cast<uint8_t>(in[j]) == kIac ? 2 : 1;
      }
      if (j + 1 >= in.size()) break;
      i = j + 2;
    } else {
      i += 2;
    }
  }
  out.replies = ref.replies;
  return out;
}

void CheckReplies(const std::string& replies, const std::map<int, int>& requests) {
  FUZZ_CHECK(replies.size() % 3 == 0, "replies of %zu bytes", replies.size());
  std::map<int, int> perOption;
  for (size_t i = 0; i < replies.size(); i += 3) {
    uint8_t verb = static_cast<uint8_t>(replies[i + 1]);
    FUZZ_CHECK(static_cast<uint8_t>(replies[i]) == kIac && verb >= kWill && verb <= kDont,
               "reply %s", Printable(replies.substr(i, 3)).c_str());
    ++perOption[static_cast<uint8_t>(replies[i + 2])];
  }
  for (const auto& [option, n] : perOption) {
    auto asked = requests.find(option);
    FUZZ_CHECK(asked != requests.end() && n <= asked->second, "option %d: %d replies", option, n);
  }
}

// The CR rule alone, on data the door sends, as the caller reads it: CR LF
// is one CR, and so is CR NUL unless the door sent the NUL itself (while
// BINARY is refused every lone CR has one, and the data's NUL stays).
std::string OneCr(const std::string& data, bool nulSent = false) {
  std::string out;
  bool afterCr = false;
  for (char c : data) {
    if (afterCr && ((c == '\0' && !nulSent) || c == '\n')) {
      afterCr = false;
      continue;
    }
    out += c;
    afterCr = c == '\r';
  }
  return out;
}

// One run of data escaped in rooms of random size.
std::string Escaped(const std::string& data, SplitRandom& r) {
  std::string escaped;
  size_t at = 0;
  while (at < data.size()) {
    uint8_t room[16];
    size_t size = 2 + r.Below(sizeof room - 1);
    size_t taken = 0;
    size_t n = TelnetEscapeInto(reinterpret_cast<const uint8_t*>(data.data()) + at,
                                data.size() - at, room, size, taken);
    FUZZ_CHECK(n <= size && taken > 0, "room %zu: wrote %zu, took %zu", size, n, taken);
    escaped.append(reinterpret_cast<char*>(room), n);
    at += taken;
  }
  return escaped;
}

// The data as the line sends it: written in random pieces, each in runs
// that end at a CR, the NUL a CR owes settled before each run and at the
// end (the wait that follows).
std::string SentAsTheLine(TelnetState& s, const std::string& data, SplitRandom& r) {
  std::string out;
  size_t at = 0;
  for (size_t piece : RandomPieces(r, data.size())) {
    std::string written = data.substr(at, piece);
    at += piece;
    size_t from = 0;
    while (from < written.size()) {
      if (TelnetNulOwed(s, static_cast<uint8_t>(written[from]))) out += '\0';
      size_t cr = written.find('\r', from);
      size_t end = cr == std::string::npos ? written.size() : cr + 1;
      out += Escaped(written.substr(from, end - from), r);
      TelnetNoteSent(s, static_cast<uint8_t>(written[end - 1]));
      from = end;
    }
  }
  if (TelnetNulOwed(s, -1)) out += '\0';
  return out;
}

// The same, the second way: over the whole data at once.
std::string SentByReference(const std::string& data, bool binaryRefused) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    out += data[i];
    if (data[i] == '\xff') out += '\xff';
    if (data[i] == '\r' && binaryRefused && (i + 1 == data.size() || data[i + 1] != '\n'))
      out += '\0';
  }
  return out;
}

// `s` as the input left it: the caller's answers decide the CR rule.
void CheckSending(TelnetState& s, const Reference& ref, const std::string& data,
                  SplitRandom& r) {
  auto binary = ref.ours.find(kBinary);
  bool refused = binary != ref.ours.end() && binary->second.state == State::No;
  std::string sent = SentAsTheLine(s, data, r);
  FUZZ_CHECK(sent == SentByReference(data, refused), "sent %s", Printable(sent).c_str());
  std::vector<size_t> whole = {sent.size()};
  Output back = Feed(false, reinterpret_cast<const uint8_t*>(sent.data()), whole);
  FUZZ_CHECK(back.replies.empty(), "replies to data");
  FUZZ_CHECK(back.data == OneCr(data, refused), "round trip %s", Printable(back.data).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  SplitRandom r(data, size);

  for (bool passive : {false, true}) {
    TelnetState s;
    Start(s, passive);
    Output whole = Feed(s, data, size ? std::vector<size_t>{size} : std::vector<size_t>{});
    Output single = Feed(passive, data, std::vector<size_t>(size, 1));
    Output pieces = Feed(passive, data, RandomPieces(r, size));
    FUZZ_CHECK(single.data == whole.data && single.replies == whole.replies,
               "byte by byte differs: %s", Printable(single.data).c_str());
    FUZZ_CHECK(pieces.data == whole.data && pieces.replies == whole.replies,
               "in pieces differs: %s", Printable(pieces.data).c_str());

    Reference ref(passive);
    Output expected = ByReference(in, ref);
    FUZZ_CHECK(whole.data == expected.data, "passive %d: data %s, reference %s", passive,
               Printable(whole.data).c_str(), Printable(expected.data).c_str());
    FUZZ_CHECK(whole.replies == expected.replies, "passive %d: replies %s, reference %s",
               passive, Printable(whole.replies).c_str(), Printable(expected.replies).c_str());
    CheckReplies(whole.replies, ref.requests);
    CheckSending(s, ref, in, r);
  }
  return 0;
}
