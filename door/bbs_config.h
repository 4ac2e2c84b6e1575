#pragma once
// The part of the BBS's configuration file `express.cf0` that the door
// reads: the first record's text directory, where the logoff screens go.
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view kConfigFileName = "express.cf0";
constexpr size_t kConfigRecordSize = 10521;  // one record of express.cf0
constexpr size_t kTextDirOffset = 1741;      // length byte, then the text
constexpr uint8_t kTextDirCapacity = 60;     // characters at most

// The text directory a record names: its length byte taken up to the
// field's capacity.
inline std::string_view TextDirOfRecord(const void* record) {
  const char* field = static_cast<const char*>(record) + kTextDirOffset;
  uint8_t length = static_cast<uint8_t>(field[0]);
  if (length > kTextDirCapacity) length = kTextDirCapacity;
  return std::string_view(field + 1, length);
}
// True when a record's text directory field holds all of `dir`.
inline bool TextDirFits(std::string_view dir) { return dir.size() <= kTextDirCapacity; }
