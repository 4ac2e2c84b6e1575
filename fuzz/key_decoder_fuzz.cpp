// The decoder of the sysop's keyboard bytes.
//
// The input is what the sysop's terminal sends. Checked:
// - fed whole, one byte at a time and in random pieces (never more bytes
//   than the queue has room for, as the platform feeds it), the same keys
//   come out, and the same bytes are still held at the end;
// - a reference that cuts the bytes into units (an ASCII byte, a UTF-8
//   character, an escape sequence, a stray byte) with whole-buffer
//   look-ahead gives each unit's keys: the character of each ASCII and UTF-8
//   key, the exact key of each sequence the sysop's table names and of the
//   other unmodified keys of xterm, VT220 and the Linux console, at most one
//   extended key for a sequence with a modifier, and nothing for a sequence
//   that names no key, a cut-off or over-long one, or malformed UTF-8;
// - flushed after each of random pieces (the short wait for more bytes
//   running out), the keys are those of each piece decoded on its own;
// - a character key never carries the scan code of F10, Up or Down.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/charset/cp437.h"
#include "platform/terminal/key_decoder.h"

namespace {

constexpr uint16_t kEscapeKey = 0x011B;
constexpr size_t kMaxBody = 30;  // what fits behind ESC and its introducer

struct Unit {
  size_t start, end;     // bytes [start, end)
  bool loneEsc = false;  // an ESC whose key comes with the next byte
  bool held = false;     // the input ended inside this unit
  bool maybeOne = false; // zero or one extended key
  bool cutShort = false; // ended by a byte that starts anew: the decoder
                         // learns it only from that byte
  std::vector<uint16_t> keys;
};

uint16_t Ext(int scan) { return static_cast<uint16_t>(scan << 8); }

// The unmodified keys: final byte (and number for '~') to scan code.
int LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return 0x48;
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'E': return 0x4C;  // keypad 5
    case 'F': return 0x4F;
    case 'H': return 0x47;
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case 'Z': return 0x0F;  // Shift-Tab
    default: return -1;
  }
}

int TildeKey(int number) {
  switch (number) {
    case 1: case 7: return 0x47;
    case 2: return 0x52;
    case 3: return 0x53;
    case 4: case 8: return 0x4F;
    case 5: return 0x49;
    case 6: return 0x51;
    case 11: return 0x3B;
    case 12: return 0x3C;
    case 13: return 0x3D;
    case 14: return 0x3E;
    case 15: return 0x3F;
    case 17: return 0x40;
    case 18: return 0x41;
    case 19: return 0x42;
    case 20: return 0x43;
    case 21: return 0x44;
    case 23: return 0x85;
    case 24: return 0x86;
    default: return -1;
  }
}

// What a complete sequence ESC intro body final gives.
void SequenceKeys(char intro, const std::string& body, uint8_t final, Unit& u) {
  if (intro == '[' && !body.empty() && body[0] == '[') {
    if (body.size() == 1 && final >= 'A' && final <= 'E')
      u.keys.push_back(Ext(0x3B + (final - 'A')));
    return;
  }
  std::vector<long> numbers(1, 0);
  for (char c : body) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(99999L, numbers.back() * 10 + (c - '0'));
    } else {
      return;  // markers and intermediates name no key
    }
  }
  if (numbers.size() > 2) return;
  bool modified = numbers.size() == 2 && numbers[1] > 1;
  int scan = -1;
  if (intro == '[' && final == '~') {
    if (!body.empty()) scan = TildeKey(static_cast<int>(numbers[0]));
  } else if (numbers[0] <= 1) {
    scan = LetterKey(final);
  }
  if (scan < 0) return;
  if (modified) {
    u.maybeOne = true;
  } else {
    u.keys.push_back(Ext(scan));
  }
}

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsBody(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// A UTF-8 character at `i`: its length when well formed and whole, else
// the length of the prefix that is (0 when the input ends inside it, with
// `cut` set).
size_t Utf8Unit(const uint8_t* d, size_t i, size_t n, bool& valid, bool& cut, char32_t& cp) {
  uint8_t lead = d[i];
  size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  valid = false;
  cut = false;
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) {
      cut = true;
      return n - i;
    }
    uint8_t b = d[i + k];
    uint8_t lo = 0x80, hi = 0xBF;
    if (k == 1) {
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    if (b < lo || b > hi) return k;
    cp = cp << 6 | (b & 0x3F);
  }
  valid = true;
  return len;
}

std::vector<Unit> Units(const uint8_t* d, size_t n) {
  std::vector<Unit> units;
  size_t i = 0;
  while (i < n) {
    Unit u;
    u.start = i;
    uint8_t b = d[i];
    if (b == 0x1B) {
      if (i + 1 >= n) {
        u.end = n;
        u.held = true;
        u.keys.push_back(0x1B);  // the Escape key, given by the flush
      } else if (d[i + 1] != '[' && d[i + 1] != 'O') {
        u.end = i + 1;
        u.loneEsc = true;
        u.keys.push_back(kEscapeKey);
      } else {
        char intro = static_cast<char>(d[i + 1]);
        size_t j = i + 2;
        std::string body;
        if (intro == '[' && j < n && d[j] == '[') body += d[j++];
        while (j < n && IsBody(d[j])) body += static_cast<char>(d[j++]);
        if (j >= n) {
          u.end = n;
          u.held = true;  // cut off: dropped by the flush
        } else if (!IsFinal(d[j])) {
          u.end = j;  // a byte that ends the sequence and starts anew
          u.cutShort = true;
        } else {
          u.end = j + 1;
          if (body.size() <= kMaxBody) SequenceKeys(intro, body, d[j], u);
        }
      }
    } else if (b < 0x80) {
      u.end = i + 1;
      if (b == 0) {
        u.keys.push_back(0x0300);
      } else {
        u.keys.push_back(b == 0x7F ? 8 : b);  // the scan code is checked apart
      }
    } else if (b >= 0xC2 && b <= 0xF4) {
      bool valid, cut;
      char32_t cp;
      u.end = i + Utf8Unit(d, i, n, valid, cut, cp);
      u.held = cut;
      u.cutShort = !valid && !cut;
      if (valid) {
        int pc = UnicodeToCp437(cp);
        if (pc > 0) u.keys.push_back(static_cast<uint16_t>(pc));
      }
    } else {
      u.end = i + 1;  // a stray continuation byte or an impossible lead
    }
    units.push_back(u);
    i = u.end;
  }
  return units;
}

KeyDecoder decoder, flushing;

void Drain(KeyDecoder& d, std::vector<uint16_t>& keys) {
  while (KeyDecoderPeek(d) != 0xFFFF) keys.push_back(KeyDecoderTake(d));
}

// Feeds bytes never more than there is room for, taking the keys as they
// come, as the platform does.
void FeedAll(KeyDecoder& d, const uint8_t* bytes, size_t n, std::vector<uint16_t>& keys) {
  while (n > 0) {
    size_t part = std::min<size_t>(n, static_cast<size_t>(KeyDecoderRoom(d)));
    FUZZ_CHECK(part > 0, "no room in an emptied queue");
    KeyDecoderFeed(d, bytes, part);
    bytes += part;
    n -= part;
    Drain(d, keys);
  }
}

// Feeds bytes in pieces of the given lengths; flushes at the end. Gives the
// keys and whether bytes were held before the flush.
std::vector<uint16_t> Decode(const uint8_t* d, const std::vector<size_t>& pieces,
                             bool& heldAtEnd) {
  KeyDecoderInit(decoder);
  std::vector<uint16_t> keys;
  size_t at = 0;
  for (size_t len : pieces) {
    FeedAll(decoder, d + at, len, keys);
    at += len;
  }
  heldAtEnd = KeyDecoderAwaitingMore(decoder);
  KeyDecoderFlush(decoder);
  FUZZ_CHECK(!KeyDecoderAwaitingMore(decoder), "bytes held after the flush");
  Drain(decoder, keys);
  return keys;
}

std::string KeyList(const std::vector<uint16_t>& keys) {
  std::string text;
  for (uint16_t k : keys) {
    char one[8];
    std::snprintf(one, sizeof one, "%04x ", k);
    text += one;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SplitRandom random(data, size);
  bool heldWhole, heldBytewise, heldPieces;
  std::vector<uint16_t> whole = Decode(data, {size}, heldWhole);
  std::vector<uint16_t> bytewise = Decode(data, std::vector<size_t>(size, 1), heldBytewise);
  std::vector<uint16_t> pieces = Decode(data, RandomPieces(random, size), heldPieces);
  FUZZ_CHECK(whole == bytewise, "whole %s, byte by byte %s", KeyList(whole).c_str(),
             KeyList(bytewise).c_str());
  FUZZ_CHECK(whole == pieces, "whole %s, in pieces %s", KeyList(whole).c_str(),
             KeyList(pieces).c_str());
  FUZZ_CHECK(heldWhole == heldBytewise && heldWhole == heldPieces, "held bytes differ");

  // The short wait running out after a piece: a flush there leaves the
  // decoder as fresh, so the keys are those of each piece on its own.
  std::vector<size_t> cuts = RandomPieces(random, size);
  KeyDecoderInit(flushing);
  std::vector<uint16_t> flushed, separate;
  size_t from = 0;
  for (size_t len : cuts) {
    FeedAll(flushing, data + from, len, flushed);
    KeyDecoderFlush(flushing);
    Drain(flushing, flushed);
    bool held;
    std::vector<uint16_t> alone = Decode(data + from, {len}, held);
    separate.insert(separate.end(), alone.begin(), alone.end());
    from += len;
  }
  FUZZ_CHECK(flushed == separate, "flushed after each piece %s, pieces alone %s",
             KeyList(flushed).c_str(), KeyList(separate).c_str());

  for (uint16_t key : whole) {
    int scan = key >> 8;
    FUZZ_CHECK((key & 0xFF) == 0 || (scan != 0x44 && scan != 0x48 && scan != 0x50),
               "character key %04x with a sysop's scan code", key);
  }

  // Unit by unit, each unit's keys against the reference.
  std::vector<Unit> units = Units(data, size);
  KeyDecoderInit(decoder);
  std::vector<uint16_t> all;
  bool escapeOwed = false;
  for (const Unit& u : units) {
    std::vector<uint16_t> keys;
    FeedAll(decoder, data + u.start, u.end - u.start, keys);
    if (u.held) {
      FUZZ_CHECK(KeyDecoderAwaitingMore(decoder), "unit at %zu should be held", u.start);
      KeyDecoderFlush(decoder);
      Drain(decoder, keys);
    }
    if (escapeOwed) {
      FUZZ_CHECK(!keys.empty() && keys[0] == kEscapeKey, "Escape missing before unit at %zu: %s",
                 u.start, KeyList(keys).c_str());
      all.push_back(keys[0]);
      keys.erase(keys.begin());
    }
    all.insert(all.end(), keys.begin(), keys.end());
    escapeOwed = u.loneEsc;
    if (u.loneEsc) {
      FUZZ_CHECK(keys.empty(), "a lone ESC gave keys at once");
      continue;
    }
    std::string bytes(reinterpret_cast<const char*>(data + u.start), u.end - u.start);
    if (u.maybeOne) {
      FUZZ_CHECK(keys.size() <= 1 && (keys.empty() || ((keys[0] & 0xFF) == 0 && keys[0] != 0)),
                 "modified key %s gave %s", Printable(bytes).c_str(), KeyList(keys).c_str());
      continue;
    }
    std::vector<uint16_t> chars;
    for (uint16_t k : keys) chars.push_back((k & 0xFF) != 0 ? (k & 0xFF) : k);
    FUZZ_CHECK(chars == u.keys, "unit %s gave %s, expected %s", Printable(bytes).c_str(),
               KeyList(keys).c_str(), KeyList(u.keys).c_str());
    if (!u.held && !u.cutShort)
      FUZZ_CHECK(!KeyDecoderAwaitingMore(decoder), "bytes held after unit %s",
                 Printable(bytes).c_str());
  }
  FUZZ_CHECK(!escapeOwed || size == 0, "the input ended with a lone ESC unit");
  FUZZ_CHECK(all == whole, "unit by unit %s, whole %s", KeyList(all).c_str(),
             KeyList(whole).c_str());
  bool refHeld = !units.empty() && units.back().held;
  FUZZ_CHECK(heldWhole == refHeld, "held at the end: decoder %d, reference %d", heldWhole,
             refHeld);
  return 0;
}
