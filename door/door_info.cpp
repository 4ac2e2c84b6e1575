/*
 * Loads the caller's record into one global buffer and answers questions about the call by
 * decoding bytes from it on demand. The socket refusal is meant to run before the load: it only
 * tries to open the file, and ends the process if that fails with a socket as console. The load
 * then fills the buffer, or flags the record as missing and lets the call go on as a local one.
 * The node suffix is kept beside the record, so that later log lines can name the node.
 */
#include "door/door_info.h"

#include <cstring>
#include <string>

#include "door/home_files.h"
#include "platform/files/dos_files.h"
#include "platform/platform.h"

DoorInfo gDoorInfo;
bool gDoorInfoMissing = false;

namespace {
// Set before the file is opened, since the failure path already logs through NodeLabel.
std::string nodeSuffix;
}  // namespace

std::string NodeLabel() {
  return nodeSuffix.empty() ? "the node without a number" : "node " + nodeSuffix;
}

namespace {

// Low byte first: 2C 01 gives 0x012C, or 300.
uint16_t Word(int offset) {
  return static_cast<uint16_t>(gDoorInfo.raw[offset] |
                               gDoorInfo.raw[offset + 1] << 8);
}

uint32_t DoubleWord(int offset) {
  // The high word is widened before the shift, which would otherwise take place in a signed int.
  // The bytes 00 96 00 00 give 38400.
  return static_cast<uint32_t>(Word(offset)) |
         static_cast<uint32_t>(Word(offset + 2)) << 16;
}

// The length byte is not checked against the field. From Location, the later of the two offsets
// used, 255 characters end at byte 286, still inside the 486-byte record.
CountedString StringAt(int offset) {
  CountedString s;
  s.length = gDoorInfo.raw[offset];
  std::memcpy(s.chars, gDoorInfo.raw + offset + 1, s.length);
  return s;
}

}  // namespace

CountedString UserName() { return StringAt(door_field::UserName); }
CountedString Location() { return StringAt(door_field::Location); }
uint16_t SecurityLevel() { return Word(door_field::SecurityLevel); }
uint16_t ConfAccess() { return Word(door_field::ConfAccess); }
uint16_t Uploads() { return Word(door_field::Uploads); }
uint16_t Downloads() { return Word(door_field::Downloads); }
int32_t UploadKBytes() {
  return static_cast<int32_t>(DoubleWord(door_field::UploadKBytes));
}
int32_t DownloadKBytes() {
  return static_cast<int32_t>(DoubleWord(door_field::DownloadKBytes));
}
uint8_t ComPort() { return gDoorInfo.raw[door_field::ComPort]; }
uint32_t Baud() { return DoubleWord(door_field::Baud); }
// Signed, so FF FF reads as -1 and not as 65535 minutes.
int16_t TimeLeft() { return static_cast<int16_t>(Word(door_field::TimeLeft)); }
uint8_t Ansi() { return gDoorInfo.raw[door_field::Ansi]; }
uint16_t UserRecord() { return Word(door_field::UserRecord); }

// Changes the record in memory only, in the byte order that TimeLeft reads: 300 is stored as 2C
// 01.
void SetTimeLeft(int16_t minutes) {
  uint16_t bits = static_cast<uint16_t>(minutes);
  gDoorInfo.raw[door_field::TimeLeft] = static_cast<uint8_t>(bits & 0xFF);
  gDoorInfo.raw[door_field::TimeLeft + 1] = static_cast<uint8_t>(bits >> 8);
}

namespace {

// The pieces are written as they are: a long home directory does not cut
// the line short.
void ReportMissingDoorInfo(const CountedString& suffix) {
  // Blinking, bold and red; the reset at the end keeps these from colouring later output.
  std::string text = "\x1b[5m\x1b[1m\x1b[31m";
  text += View(HomeDir());
  text += "PCEDOOR.DA";
  text += View(suffix);
  text += " Not found!\x1b[0m\r\n";
  ConsoleWriteDirect(text);
}

// The sysop's log learns which file, for which node, and who writes it.
void TellMissingDoorInfo(const FileFailure& error, const CountedString& name,
                         const CountedString& suffix) {
  std::string reason = FailureReason(error);
  std::string path = HostPathOf(View(name));
  std::string node = suffix.length > 0
                         ? " for node " + std::string(View(suffix))
                         : " (dialroll was started without its node number)";
  // Only a file that is absent earns the hint about who writes it; another failure, such as a
  // refused permission, is logged with its reason.
  if (error == kDosFileNotFound) {
    SysopDiagnostic("no door information " + path + node +
                    "; the BBS writes it before each call, or dialroll-door32 does");
  } else {
    SysopDiagnostic("cannot open the door information " + path + node + ": " + reason);
  }
}

[[noreturn]] void EndWithoutLocalCall(const FileFailure& error, const CountedString& name,
                                      const CountedString& suffix) {
  TellMissingDoorInfo(error, name, suffix);
  SysopDiagnostic(NodeLabel() + ": no local call: the door's standard input or output is a "
                  "socket, where a network caller sits, not the sysop");
  PlatformExit(1);
}

}  // namespace

void RefuseLocalCallAtSocket(const CountedString& suffix) {
  if (!ConsoleIsSocket()) return;
  nodeSuffix.assign(View(suffix));
  CountedString name = DoorInfoName(suffix);
  int fd = -1;
  FileFailure error = DosOpenReadWrite(View(name), fd);
  if (error != kDosOk) EndWithoutLocalCall(error, name, suffix);
  // The open was only a test; LoadDoorInfo opens the file again to read it.
  DosClose(fd);
}

bool LoadDoorInfo(const CountedString& suffix) {
  nodeSuffix.assign(View(suffix));
  CountedString name = DoorInfoName(suffix);
  int fd = -1;
  FileFailure error = DosOpenReadWrite(View(name), fd);
  gDoorInfoMissing = error != kDosOk;
  // Must come before the report below, which writes to the console and so would reach the network
  // caller.
  if (error != kDosOk && ConsoleIsSocket()) EndWithoutLocalCall(error, name, suffix);
  if (error != kDosOk) {
    TellMissingDoorInfo(error, name, suffix);
    ReportMissingDoorInfo(suffix);
    return false;
  }
  // A short file fills the record from its start; the rest stays zero.
  DosReadUpTo(fd, gDoorInfo.raw, kDoorInfoSize);
  DosClose(fd);
  // Port 1 in the file becomes 0 here; a 0 wraps to 255. This has to follow the read, which fills
  // the same byte.
  gDoorInfo.raw[door_field::ComPort] =
      static_cast<uint8_t>(gDoorInfo.raw[door_field::ComPort] - 1);
  return true;
}

// Loading does not clear the buffer first, so a process that runs the door again needs this to
// keep an earlier caller's bytes from showing after a short or missing file.
void ResetDoorInfo() {
  std::memset(&gDoorInfo, 0, sizeof gDoorInfo);
  gDoorInfoMissing = false;
  nodeSuffix.clear();
}
