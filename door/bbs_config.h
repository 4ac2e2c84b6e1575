#pragma once
// The part of the BBS's configuration file `express.cf0` that the door
// reads: the first record's text directory, where the logoff screens go.
#include <cstddef>
#include <cstdint>

constexpr size_t kConfigRecordSize = 10521;  // one record of express.cf0
constexpr size_t kTextDirOffset = 1741;      // length byte, then the text
constexpr uint8_t kTextDirCapacity = 60;     // characters at most
