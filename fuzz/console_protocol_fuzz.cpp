// The console protocol as the door and dialroll-console read it from a
// socket: the frames taken out of a byte stream fed in random pieces must
// be those of the stream fed whole and those a plain reading of the
// headers gives; a listing that decodes must encode back to the same
// bytes, and one made from decoded fields must decode to the same fields.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/wire/console_protocol.h"

namespace {

using Frames = std::vector<std::pair<uint8_t, std::string>>;

Frames ReadAll(FrameReader& r) {
  Frames frames;
  uint8_t type = 0;
  std::string payload;
  while (FrameReaderNext(r, type, payload)) frames.emplace_back(type, payload);
  return frames;
}

// Type byte, 16-bit little-endian length, payload: read straight off.
Frames Reference(const std::string& bytes, size_t& rest) {
  Frames frames;
  size_t at = 0;
  while (bytes.size() - at >= kFrameHeaderSize) {
    size_t length = static_cast<uint8_t>(bytes[at + 1]) |
                    static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8;
    if (bytes.size() - at - kFrameHeaderSize < length) break;
    frames.emplace_back(static_cast<uint8_t>(bytes[at]),
                        bytes.substr(at + kFrameHeaderSize, length));
    at += kFrameHeaderSize + length;
  }
  rest = bytes.size() - at;
  return frames;
}

void CheckListing(const std::string& payload) {
  NodeListing listing;
  if (!DecodeListing(payload, listing)) return;
  NodeListing again;
  std::string encoded = EncodeListing(listing);
  FUZZ_CHECK(DecodeListing(encoded, again), "a listing made from a decoded one does not decode");
  FUZZ_CHECK(again.pid == listing.pid && again.minutesLeft == listing.minutesLeft &&
                 again.doing == listing.doing && again.suffix == listing.suffix &&
                 again.callerName == listing.callerName,
             "a listing changes on its way round: %s", Printable(payload).c_str());
  FUZZ_CHECK(EncodeListing(again) == encoded, "encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  FrameReader whole;
  FrameReaderFeed(whole, bytes.data(), bytes.size());
  Frames wholeFrames = ReadAll(whole);

  SplitRandom random(data, size);
  FrameReader pieces;
  Frames pieceFrames;
  size_t at = 0;
  for (size_t n : RandomPieces(random, size)) {
    FrameReaderFeed(pieces, bytes.data() + at, n);
    at += n;
    Frames got = ReadAll(pieces);
    pieceFrames.insert(pieceFrames.end(), got.begin(), got.end());
  }

  size_t rest = 0;
  Frames reference = Reference(bytes, rest);
  FUZZ_CHECK(wholeFrames == reference, "fed whole: %zu frames, reference %zu", wholeFrames.size(),
             reference.size());
  FUZZ_CHECK(pieceFrames == reference, "fed in pieces: %zu frames, reference %zu",
             pieceFrames.size(), reference.size());
  FUZZ_CHECK(whole.held.size() == rest && pieces.held.size() == rest,
             "held %zu and %zu bytes, reference %zu", whole.held.size(), pieces.held.size(), rest);

  // Frames written back make the same stream.
  std::string written;
  for (const auto& [type, payload] : reference) AppendFrame(written, type, payload);
  FUZZ_CHECK(written == bytes.substr(0, bytes.size() - rest), "frames written back differ");

  for (const auto& [type, payload] : reference)
    if (type == kFrameListing) CheckListing(payload);
  CheckListing(bytes);
  return 0;
}
