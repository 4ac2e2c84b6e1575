#pragma once
// Builds the BBS's binary records for tests: the door information file and
// the configuration file.
#include <cstdint>
#include <string>

struct CallerRecord {
  std::string userName = "JOHN DOE";
  std::string location = "SOMEWHERE";
  uint16_t securityLevel = 10;
  uint16_t confAccess = 3;
  uint16_t uploads = 5;
  uint16_t downloads = 0;
  int32_t uploadKBytes = 345;
  int32_t downloadKBytes = 0;
  uint8_t comPort = 1;  // as in the file: 1 is the first port
  uint32_t baud = 0;
  int16_t timeLeft = 45;
  uint8_t ansi = 1;
  uint16_t userRecord = 7;
};

inline void PutLe(std::string& rec, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) rec[at + i] = static_cast<char>(value >> (8 * i));
}

inline void PutCounted(std::string& rec, size_t at, const std::string& text) {
  rec[at] = static_cast<char>(text.size());
  rec.replace(at + 1, text.size(), text);
}

inline std::string DoorInfoBytes(const CallerRecord& c) {
  std::string rec(486, '\0');
  PutCounted(rec, 0, c.userName);
  PutCounted(rec, 31, c.location);
  PutLe(rec, 179, c.securityLevel, 2);
  PutLe(rec, 181, c.confAccess, 2);
  PutLe(rec, 187, c.uploads, 2);
  PutLe(rec, 189, c.downloads, 2);
  PutLe(rec, 211, static_cast<uint32_t>(c.uploadKBytes), 4);
  PutLe(rec, 215, static_cast<uint32_t>(c.downloadKBytes), 4);
  PutLe(rec, 344, c.comPort, 1);
  PutLe(rec, 345, c.baud, 4);
  PutLe(rec, 355, static_cast<uint16_t>(c.timeLeft), 2);
  PutLe(rec, 357, c.ansi, 1);
  PutLe(rec, 358, c.userRecord, 2);
  return rec;
}

// The first configuration record, holding the text directory.
inline std::string ConfigBytes(const std::string& textDir) {
  std::string rec(10521, '\0');
  PutCounted(rec, 1741, textDir);
  return rec;
}
