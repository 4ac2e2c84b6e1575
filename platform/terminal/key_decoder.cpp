#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/charset/cp437.h"
#include "platform/terminal/escape_scanner.h"
#include "platform/terminal/key_codes.h"

// What comes in, and what it becomes:
//  - ASCII bytes are character keys carrying the US PC keyboard's main-block
//    scan code of the key that types them (Ctrl-letters that of the letter;
//    Tab 0Fh, Enter 1Ch, Backspace 0Eh whether 8 or 127). LF stays 10 (as
//    Ctrl-J). NUL (Ctrl-Space, Ctrl-@) is the PC's extended key 0300h.
//  - UTF-8 characters become their CP437 byte with scan code 0, as the PC
//    gives a character typed as Alt+keypad digits. Characters CP437 lacks,
//    and malformed or cut-off UTF-8, are dropped.
//  - CSI (ESC [ ...), SS3 (ESC O ...) and the Linux console's ESC [ [ x
//    (xterm, VT220, Linux console) are looked up in the tables below; one that names no key is dropped whole,
//    as is one of more than kLongestBody bytes between its introducer and
//    its final byte.
//  - ESC followed by anything but '[' or 'O' is the Escape key and then that
//    byte as usual: Alt-x arrives as Escape, x. A lone ESC waits for the
//    flush. A control byte inside a sequence ends (drops) the sequence and
//    is then taken as usual.

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDel = 0x7F;
constexpr uint16_t kEscapeKey = 0x011B;
constexpr uint16_t kCtrlSpaceKey = 0x0300;
// The most bytes a key's sequence has between its introducer and its final.
constexpr int kLongestBody = 30;
// The terminals' keys: CSI, SS3 read as a CSI, the Linux console's ESC [ [.
constexpr EscapeGrammar kKeyGrammar = {.ss3 = Ss3Form::LikeCsi, .linuxConsoleKeys = true};

// --- Character keys -------------------------------------------------------

struct MainBlockKey {
  uint8_t scan;
  const char* chars;  // the ASCII codes this key types, Ctrl included
};

constexpr MainBlockKey kMainBlock[] = {
    {0x01, "\x1b"},       {0x02, "1!"},         {0x03, "2@"},
    {0x04, "3#"},         {0x05, "4$"},         {0x06, "5%"},
    {0x07, "6^\x1e"},     {0x08, "7&"},         {0x09, "8*"},
    {0x0A, "9("},         {0x0B, "0)"},         {0x0C, "-_\x1f"},
    {0x0D, "=+"},         {0x0E, "\x08"},       {0x0F, "\t"},
    {0x10, "qQ\x11"},     {0x11, "wW\x17"},     {0x12, "eE\x05"},
    {0x13, "rR\x12"},     {0x14, "tT\x14"},     {0x15, "yY\x19"},
    {0x16, "uU\x15"},     {0x17, "iI"},         {0x18, "oO\x0f"},
    {0x19, "pP\x10"},     {0x1A, "[{"},         {0x1B, "]}\x1d"},
    {0x1C, "\r"},         {0x1E, "aA\x01"},     {0x1F, "sS\x13"},
    {0x20, "dD\x04"},     {0x21, "fF\x06"},     {0x22, "gG\x07"},
    {0x23, "hH"},         {0x24, "jJ\n"},       {0x25, "kK\x0b"},
    {0x26, "lL\x0c"},     {0x27, ";:"},         {0x28, "'\""},
    {0x29, "`~"},         {0x2B, "\\|\x1c"},    {0x2C, "zZ\x1a"},
    {0x2D, "xX\x18"},     {0x2E, "cC\x03"},     {0x2F, "vV\x16"},
    {0x30, "bB\x02"},     {0x31, "nN\x0e"},     {0x32, "mM"},
    {0x33, ",<"},         {0x34, ".>"},         {0x35, "/?"},
    {0x39, " "},
};

// Ctrl-H, Ctrl-I, Ctrl-M and Ctrl-[ are Backspace, Tab, Enter and Escape.
constexpr std::array<uint8_t, 128> BuildAsciiScans() {
  std::array<uint8_t, 128> scans{};
  for (const MainBlockKey& key : kMainBlock) {
    for (const char* c = key.chars; *c != '\0'; ++c) {
      uint8_t code = static_cast<uint8_t>(*c);
      if (code < scans.size() && scans[code] == 0) scans[code] = key.scan;
    }
  }
  return scans;
}

constexpr std::array<uint8_t, 128> kAsciiScans = BuildAsciiScans();

constexpr bool NoCharacterUsesReservedScans() {
  for (uint8_t scan : kAsciiScans) {
    if (scan == 0x44 || scan == 0x48 || scan == 0x50) return false;
  }
  return true;
}
static_assert(NoCharacterUsesReservedScans(),
              "F10, Up and Down must never arrive as character keys");

uint16_t CharacterKey(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

uint16_t ExtendedKey(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

uint16_t AsciiKey(uint8_t b) {
  if (b == 0) return kCtrlSpaceKey;
  if (b == kDel) b = kBackspace;
  return CharacterKey(kAsciiScans[b], b);
}

// --- Extended keys --------------------------------------------------------

enum class BaseKey : uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown,
  Insert, Delete, Centre, BackTab,
};
using enum BaseKey;  // the tables below name the keys alone

// The PC's scan code for each key alone and with one modifier; 0 where the
// PC has none (the sequence is then dropped).
struct ModifiedScans {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ModifiedScans kScans[] = {
    /* F1 */ {0x3B, 0x54, 0x5E, 0x68},
    /* F2 */ {0x3C, 0x55, 0x5F, 0x69},
    /* F3 */ {0x3D, 0x56, 0x60, 0x6A},
    /* F4 */ {0x3E, 0x57, 0x61, 0x6B},
    /* F5 */ {0x3F, 0x58, 0x62, 0x6C},
    /* F6 */ {0x40, 0x59, 0x63, 0x6D},
    /* F7 */ {0x41, 0x5A, 0x64, 0x6E},
    /* F8 */ {0x42, 0x5B, 0x65, 0x6F},
    /* F9 */ {0x43, 0x5C, 0x66, 0x70},
    /* F10 */ {0x44, 0x5D, 0x67, 0x71},
    /* F11 */ {0x85, 0x87, 0x89, 0x8B},
    /* F12 */ {0x86, 0x88, 0x8A, 0x8C},
    /* Up */ {0x48, 0x48, 0x8D, 0x98},
    /* Down */ {0x50, 0x50, 0x91, 0xA0},
    /* Left */ {0x4B, 0x4B, 0x73, 0x9B},
    /* Right */ {0x4D, 0x4D, 0x74, 0x9D},
    /* Home */ {0x47, 0x47, 0x77, 0x97},
    /* End */ {0x4F, 0x4F, 0x75, 0x9F},
    /* PgUp */ {0x49, 0x49, 0x84, 0x99},
    /* PgDn */ {0x51, 0x51, 0x76, 0xA1},
    /* Ins */ {0x52, 0x52, 0x92, 0xA2},
    /* Del */ {0x53, 0x53, 0x93, 0xA3},
    /* keypad 5 */ {0x4C, 0x4C, 0x8F, 0x00},
    /* Shift-Tab */ {0x0F, 0x0F, 0x00, 0x00},
};
static_assert(sizeof kScans / sizeof kScans[0] == static_cast<size_t>(BackTab) + 1);

const ModifiedScans& ScansOf(BaseKey key) { return kScans[static_cast<int>(key)]; }

struct NumberedKey {
  int number;  // ESC [ number ~
  BaseKey key;
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, Home},   {2, Insert}, {3, Delete}, {4, End},    {5, PageUp},
    {6, PageDown}, {7, Home}, {8, End},    {11, F1},    {12, F2},
    {13, F3},    {14, F4},    {15, F5},    {17, F6},    {18, F7},
    {19, F8},    {20, F9},    {21, F10},   {23, F11},   {24, F12},
};

struct LetterKey {
  uint8_t final;  // ESC [ final or ESC O final
  BaseKey key;
};

constexpr LetterKey kLetterKeys[] = {
    {'A', Up},   {'B', Down}, {'C', Right}, {'D', Left},
    {'E', Centre}, {'F', End}, {'H', Home}, {'P', F1},
    {'Q', F2},   {'R', F3},   {'S', F4},    {'Z', BackTab},
};

// The Linux console's ESC [ [ final.
constexpr LetterKey kConsoleKeys[] = {
    {'A', F1}, {'B', F2}, {'C', F3}, {'D', F4}, {'E', F5},
};

// The xterm modifier parameter is 1 + a bit set: shift 1, alt 2, ctrl 4,
// meta 8 (taken as alt). With several held, the PC's order wins: Alt, then
// Ctrl, then Shift.
constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4, kMetaBit = 8;
constexpr int kMaxModifier = 16;

int ScanFor(BaseKey key, int modifier) {
  if (modifier == 0) modifier = 1;  // an empty parameter
  if (modifier > kMaxModifier) return -1;
  int bits = modifier - 1;
  const ModifiedScans& scans = ScansOf(key);
  if (bits & (kAltBit | kMetaBit)) return scans.alt;
  if (bits & kCtrlBit) return scans.ctrl;
  if (bits & kShiftBit) return scans.shift;
  return scans.plain;
}

template <typename Row, size_t N, typename Match>
const Row* FindRow(const Row (&rows)[N], Match match) {
  for (const Row& row : rows) {
    if (match(row)) return &row;
  }
  return nullptr;
}

// --- Sequences ------------------------------------------------------------

// Parameters of ESC [ p1 ; p2 final: digits and at most one ';' only. An
// empty parameter reads as 0.
struct Parameters {
  int values[2];
  int count;
};

bool ParseParameters(const EscapeScanner& e, Parameters& out) {
  out = {{EscapeNumber(e, 0), EscapeNumber(e, 1)}, e.length > 0 ? e.numberCount : 0};
  return !e.odd && e.privateMarker == 0 && out.count <= 2;
}

int NumberedScan(const Parameters& p) {
  if (p.count == 0) return -1;
  const NumberedKey* row = FindRow(kNumberedKeys, [&](const NumberedKey& r) {
    return r.number == p.values[0];
  });
  if (row == nullptr) return -1;
  return ScanFor(row->key, p.count == 2 ? p.values[1] : 1);
}

// ESC [ final, ESC [ 1 final, ESC [ 1 ; modifier final (and the same after
// ESC O).
int LetterScan(const Parameters& p, uint8_t final) {
  if (p.count > 0 && p.values[0] > 1) return -1;
  const LetterKey* row = FindRow(
      kLetterKeys, [&](const LetterKey& r) { return r.final == final; });
  if (row == nullptr) return -1;
  return ScanFor(row->key, p.count == 2 ? p.values[1] : 1);
}

int ConsoleScan(int bodyLength, uint8_t final) {
  if (bodyLength != 1) return -1;  // nothing but ESC [ [ final
  const LetterKey* row = FindRow(
      kConsoleKeys, [&](const LetterKey& r) { return r.final == final; });
  return row == nullptr ? -1 : ScansOf(row->key).plain;
}

// The scan code the sequence just ended names, or -1.
int SequenceScan(const EscapeScanner& e) {
  if (e.length > kLongestBody) return -1;
  if (e.introducer == '[' && e.length > 0 && e.body[0] == '[') {
    return ConsoleScan(e.length, e.final);
  }
  Parameters p;
  if (!ParseParameters(e, p)) return -1;
  if (e.introducer == '[' && e.final == '~') return NumberedScan(p);
  return LetterScan(p, e.final);
}

// --- The decoder ----------------------------------------------------------

void Push(KeyDecoder& d, uint16_t key) {
  if (d.count >= kKeyQueueSize) return;
  d.queue[(d.head + d.count) % kKeyQueueSize] = key;
  ++d.count;
}

bool HoldingLoneEsc(const KeyDecoder& d) {
  return d.escape.state == EscapeState::Escape;
}

void Utf8Byte(KeyDecoder& d, uint8_t b);

void StartByte(KeyDecoder& d, uint8_t b) {
  if (b == kEsc) {
    EscapeStep(d.escape, b, kKeyGrammar);  // held: a sequence begins
  } else if (b < 0x80) {
    Push(d, AsciiKey(b));
  } else {
    Utf8Byte(d, b);
  }
}

void EndSequence(KeyDecoder& d) {
  int scan = SequenceScan(d.escape);
  if (scan > 0) Push(d, ExtendedKey(static_cast<uint8_t>(scan)));
}

// After a lone ESC, another ESC or a byte that begins no sequence makes it
// the Escape key; a byte that can't go on a sequence drops the sequence
// and starts afresh.
void SequenceByte(KeyDecoder& d, uint8_t b) {
  bool loneEsc = HoldingLoneEsc(d);
  switch (EscapeStep(d.escape, b, kKeyGrammar)) {
    case EscapeByte::Begin:
      if (loneEsc) Push(d, kEscapeKey);
      break;
    case EscapeByte::End: EndSequence(d); break;
    case EscapeByte::Foreign:
      if (loneEsc) Push(d, kEscapeKey);
      EscapeReset(d.escape);
      StartByte(d, b);
      break;
    case EscapeByte::Text:
    case EscapeByte::Inside: break;
  }
}

// A byte that can't go on the character begun drops it and starts afresh;
// a stray continuation byte or an impossible lead is dropped.
void Utf8Byte(KeyDecoder& d, uint8_t b) {
  Utf8Result r = Utf8Step(d.utf8, b);
  if (r.status == Utf8Status::NotUtf8 && r.retry) {
    StartByte(d, b);
  } else if (r.status == Utf8Status::Character && r.cp437 > 0) {
    Push(d, CharacterKey(0, static_cast<uint8_t>(r.cp437)));
  }
}

void FeedByte(KeyDecoder& d, uint8_t b) {
  if (d.escape.state != EscapeState::Text) {
    SequenceByte(d, b);
  } else if (d.utf8.count > 0) {
    Utf8Byte(d, b);
  } else {
    StartByte(d, b);
  }
}

}  // namespace

void KeyDecoderInit(KeyDecoder& d) { d = KeyDecoder{}; }

void KeyDecoderFeed(KeyDecoder& d, const uint8_t* bytes, size_t n) {
  if (bytes == nullptr) return;
  for (size_t i = 0; i < n; ++i) FeedByte(d, bytes[i]);
}

bool KeyDecoderAwaitingMore(const KeyDecoder& d) {
  return d.escape.state != EscapeState::Text || d.utf8.count > 0;
}

void KeyDecoderFlush(KeyDecoder& d) {
  if (HoldingLoneEsc(d)) Push(d, kEscapeKey);
  EscapeReset(d.escape);
  Utf8Cut(d.utf8);  // a cut-off character is dropped
}

uint16_t KeyDecoderPeek(const KeyDecoder& d) {
  return d.count > 0 ? d.queue[d.head] : kNoKey;
}

uint16_t KeyDecoderTake(KeyDecoder& d) {
  uint16_t key = KeyDecoderPeek(d);
  if (d.count > 0) {
    d.head = (d.head + 1) % kKeyQueueSize;
    --d.count;
  }
  return key;
}

// A held lone ESC may still turn into two keys (Escape and the next byte).
int KeyDecoderRoom(const KeyDecoder& d) {
  int room = kKeyQueueSize - d.count - (HoldingLoneEsc(d) ? 1 : 0);
  return room > 0 ? room : 0;
}
