#pragma once
// The question a line marked `auto:` asks the caller's terminal before the
// greeting: CR, the two UTF-8 bytes of "é", and a cursor position request.
// A terminal that shows UTF-8 draws one character and reports column 2
// (ESC [ row ; column R); any other column, or no report, is CP437. The
// report is no input: what the caller types meanwhile is kept, in order.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kCharsetProbe[] = "\r\xc3\xa9\x1b[6n";
constexpr size_t kCharsetProbeSize = sizeof kCharsetProbe - 1;
// Erases what the probe drew.
constexpr char kCharsetProbeErase[] = "\r\x1b[K";
constexpr size_t kCharsetProbeEraseSize = sizeof kCharsetProbeErase - 1;
constexpr int kCharsetProbeWaitMs = 2000;

// The reply read a byte at a time: ESC [ digits ; digits R, each number of
// at most four digits. Bytes that turn out to be no report are typed.
struct ProbeReply {
  uint8_t held[12] = {};  // the report begun
  uint8_t count = 0;
  bool done = false;      // the report came
  int column = 0;         // ... and its column
};

// Feeds bytes the caller sent: those that are no part of the report are
// appended to `typed`, in order (after the report, all are). Gives true
// once the report came.
bool ProbeReplyFeed(ProbeReply& p, const uint8_t* bytes, size_t n, std::string& typed);
// The wait is over: a report begun is typed after all.
void ProbeReplyGiveUp(ProbeReply& p, std::string& typed);
// The terminal showed UTF-8.
inline bool ProbeSaysUtf8(const ProbeReply& p) { return p.done && p.column == 2; }
