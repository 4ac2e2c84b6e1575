#pragma once
// The caller's door information: one 486-byte record that the BBS writes
// before it starts the door. Kept as the raw record, little-endian; each
// field is read from its offset, as the record stands.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset/counted_string.h"

constexpr int kDoorInfoSize = 486;

struct DoorInfo {
  uint8_t raw[kDoorInfoSize];
};

extern DoorInfo gDoorInfo;  // all zero until loaded
// Set when the door information could not be loaded: the call then runs as
// a local one on the door's guess, not the BBS's word.
extern bool gDoorInfoMissing;
// The node, as the sysop's log names it: "node " and the suffix the door
// was started with (LoadDoorInfo keeps it).
std::string NodeLabel();
// Both back to their start: no record, none missing.
void ResetDoorInfo();

// Field offsets in the record.
namespace door_field {
constexpr int UserName = 0;
constexpr int Location = 31;
constexpr int SecurityLevel = 179;
constexpr int ConfAccess = 181;
constexpr int Uploads = 187;
constexpr int Downloads = 189;
constexpr int UploadKBytes = 211;
constexpr int DownloadKBytes = 215;
constexpr int ComPort = 344;
constexpr int Baud = 345;
constexpr int TimeLeft = 355;
constexpr int Ansi = 357;
constexpr int UserRecord = 358;
}  // namespace door_field

// A string field: its length byte, then that many bytes, read on into the
// following fields when the length says so.
CountedString UserName();
CountedString Location();
uint16_t SecurityLevel();
uint16_t ConfAccess();
uint16_t Uploads();
uint16_t Downloads();
int32_t UploadKBytes();
int32_t DownloadKBytes();
uint8_t ComPort();
uint32_t Baud();
int16_t TimeLeft();
void SetTimeLeft(int16_t minutes);
uint8_t Ansi();
uint16_t UserRecord();

// Reads home directory + "pcedoor.da" + suffix into gDoorInfo and lowers
// ComPort by one. A file that can't be opened is named on the local screen,
// and the call goes on as a local one; but see the next.
bool LoadDoorInfo(const CountedString& suffix);
// Nobody sits at a socket: when the door's standard input or output is one
// (a network caller reached the door with no BBS in between) and the door
// information can't be opened, there is no local call to make. The sysop's
// log says so, nothing reaches the socket, and the door ends with exit code
// 1 before it writes anything. Else it does nothing.
void RefuseLocalCallAtSocket(const CountedString& suffix);
