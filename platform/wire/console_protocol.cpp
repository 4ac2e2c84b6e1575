/*
 * Turns frames, listings and terminal sizes into bytes and back, each number wider than a byte
 * going little-endian through AppendLe and ReadLe. An Encode function builds a payload and
 * AppendFrame puts the header before it. On the receiving side FrameReaderFeed collects the bytes,
 * FrameReaderNext is called until it gives false, as one read may hold several frames, and the
 * payload goes to the matching Decode function. Only `held` keeps state between calls.
 */
#include "platform/wire/console_protocol.h"

namespace {

void AppendLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Checks no bounds: the caller makes sure that `at + bytes` lies within `in`. The cast through
// uint8_t keeps a byte of 80h or more from spreading its sign into the higher bits.
uint32_t ReadLe(std::string_view in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return value;
}

// A text of at most 255 bytes, after its length byte.
void AppendShortText(std::string& out, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  out += static_cast<char>(text.size());
  out += text;
}

bool ReadShortText(std::string_view in, size_t& at, std::string& text) {
  if (at >= in.size()) return false;
  size_t length = static_cast<uint8_t>(in[at++]);
  // `at` is at most `in.size()` here, so the subtraction can't wrap.
  if (in.size() - at < length) return false;
  text.assign(in.substr(at, length));
  at += length;
  return true;
}

}  // namespace

void AppendFrame(std::string& out, uint8_t type, std::string_view payload) {
  if (payload.size() > kFramePayloadMax) payload = payload.substr(0, kFramePayloadMax);
  out += static_cast<char>(type);
  AppendLe(out, static_cast<uint32_t>(payload.size()), 2);
  out += payload;
}

size_t FrameLength(std::string_view bytes) {
  if (bytes.size() < kFrameHeaderSize) return 0;
  // The bytes 44 05 00 give 3 + 5 = 8, even when the payload has not arrived yet. A frame with no
  // payload gives 3, so 0 is free to mean an incomplete header.
  return kFrameHeaderSize + ReadLe(bytes, 1, 2);
}

void FrameReaderFeed(FrameReader& r, const char* bytes, size_t n) { r.held.append(bytes, n); }

bool FrameReaderNext(FrameReader& r, uint8_t& type, std::string& payload) {
  size_t length = FrameLength(r.held);
  if (length == 0 || r.held.size() < length) return false;
  type = static_cast<uint8_t>(r.held[0]);
  payload.assign(r.held, kFrameHeaderSize, length - kFrameHeaderSize);
  r.held.erase(0, length);
  return true;
}

const char* NodeDoingName(NodeDoing doing) {
  switch (doing) {
    case NodeDoing::Field:
      return "field";
    case NodeDoing::Chat:
      return "chat";
    case NodeDoing::Program:
      return "program";
  }
  return "?";
}

// Version, process id (32 bits), minutes left (16 bits, signed), doing,
// then the suffix and the caller's name, each after its length byte.
std::string EncodeListing(const NodeListing& listing) {
  std::string out;
  out += static_cast<char>(kListingVersion);
  AppendLe(out, listing.pid, 4);
  // A negative count survives the trip: -1 goes out as FF FF, and DecodeListing casts it back
  // through int16_t.
  AppendLe(out, static_cast<uint16_t>(listing.minutesLeft), 2);
  out += static_cast<char>(listing.doing);
  AppendShortText(out, listing.suffix);
  AppendShortText(out, listing.callerName);
  return out;
}

bool DecodeListing(std::string_view payload, NodeListing& listing) {
  constexpr size_t kFixed = 8;
  if (payload.size() < kFixed || static_cast<uint8_t>(payload[0]) != kListingVersion)
    return false;
  // Filled apart, so that `listing` stays untouched when a later check fails.
  NodeListing got;
  got.pid = ReadLe(payload, 1, 4);
  got.minutesLeft = static_cast<int16_t>(ReadLe(payload, 5, 2));
  uint8_t doing = static_cast<uint8_t>(payload[7]);
  if (doing > static_cast<uint8_t>(NodeDoing::Program)) return false;
  got.doing = static_cast<NodeDoing>(doing);
  size_t at = kFixed;
  if (!ReadShortText(payload, at, got.suffix) || !ReadShortText(payload, at, got.callerName))
    return false;
  listing = got;
  return true;
}

std::string EncodeTerminalSize(int rows, int cols) {
  std::string out;
  AppendLe(out, static_cast<uint16_t>(rows), 2);
  AppendLe(out, static_cast<uint16_t>(cols), 2);
  return out;
}

bool DecodeTerminalSize(std::string_view payload, int& rows, int& cols) {
  if (payload.size() != 4) return false;
  rows = static_cast<int>(ReadLe(payload, 0, 2));
  cols = static_cast<int>(ReadLe(payload, 2, 2));
  return true;
}
