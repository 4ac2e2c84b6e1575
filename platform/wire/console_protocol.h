#pragma once
// What the door and `dialroll-console` say to each other over the node's
// console socket. Both directions are a stream of frames: a type byte, the
// payload's length (16 bits, little-endian) and the payload. Whole frames
// only ever leave the door, so a console that falls behind can be cut back
// to a frame boundary and drawn again from a whole screen.
//
// Door to console:
//   kFrameListing  first, as soon as the peer is let in: the listing row
//   kFrameDraw     terminal bytes of the screen's drawing (the first one
//                  after an attach, or after a drop, starts with a whole
//                  screen: attributes reset, screen cleared)
//   kFrameEnd      the door ends; one byte, its exit code
//   kFrameBusy     instead of the listing: the door serves as many consoles
//                  as it can and closes this one
// Console to door:
//   kFrameAttach   after the listing: draw the screen here, take my keys;
//                  its payload gives the console's terminal size
//                  (EncodeTerminalSize), none or another: 80 x 25
//   kFrameResize   the console's terminal has a new size: draw it whole
//   kFrameKeys     bytes typed on the console's terminal, as the local
//                  keyboard's bytes
// A frame of an unknown type is skipped, so either side may grow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint8_t kFrameListing = 'L';
constexpr uint8_t kFrameDraw = 'D';
constexpr uint8_t kFrameEnd = 'E';
constexpr uint8_t kFrameBusy = 'B';
constexpr uint8_t kFrameAttach = 'A';
constexpr uint8_t kFrameKeys = 'K';
constexpr uint8_t kFrameResize = 'R';

constexpr size_t kFrameHeaderSize = 3;
constexpr size_t kFramePayloadMax = 0xFFFF;
constexpr uint8_t kListingVersion = 1;

// Appends one frame; a payload longer than kFramePayloadMax is cut.
void AppendFrame(std::string& out, uint8_t type, std::string_view payload);
// The whole length of the frame whose header starts `bytes`, or 0 when
// fewer than kFrameHeaderSize bytes are given.
size_t FrameLength(std::string_view bytes);

// Splits a received byte stream into frames, whatever pieces it comes in.
struct FrameReader {
  std::string held;  // received bytes not yet handed out as frames
};
void FrameReaderFeed(FrameReader& r, const char* bytes, size_t n);
// Takes the next whole frame out of what was fed; false when none is whole.
bool FrameReaderNext(FrameReader& r, uint8_t& type, std::string& payload);

// What the door is doing, for the listing.
enum class NodeDoing : uint8_t { Field = 0, Chat = 1, Program = 2 };
const char* NodeDoingName(NodeDoing doing);  // "field", "chat", "program"

// One row of `dialroll-console`'s table of live nodes.
struct NodeListing {
  uint32_t pid = 0;
  int16_t minutesLeft = 0;
  NodeDoing doing = NodeDoing::Field;
  std::string suffix;      // the door's argument
  std::string callerName;  // CP437, as the door information holds it
};
std::string EncodeListing(const NodeListing& listing);
// False for a payload that is not a listing of this version.
bool DecodeListing(std::string_view payload, NodeListing& listing);

// The size of a console's terminal: rows, then columns, 16 bits each.
std::string EncodeTerminalSize(int rows, int cols);
// False for a payload that is no size (then the screen is drawn 80 x 25).
bool DecodeTerminalSize(std::string_view payload, int& rows, int& cols);
