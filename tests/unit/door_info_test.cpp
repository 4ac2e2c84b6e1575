// Loading the caller's door information and the BBS home directory.
#include <gtest/gtest.h>

#include <cstring>

#include "door/door_info.h"
#include "door/home_files.h"
#include "unit/door_fixture.h"

namespace {

class DoorInfoTest : public DoorFixture {};

TEST_F(DoorInfoTest, HomeDirGetsExactlyOneTrailingBackslash) {
  const std::string longValue(255, 'x');
  struct Case {
    std::string value;
    std::string home;
  } cases[] = {
      {"C:\\PCE", "C:\\PCE\\"},
      {"C:\\PCE\\", "C:\\PCE\\"},
      {"", "\\"},
      {longValue, longValue},  // already at 255: no room for the backslash
  };
  for (const Case& c : cases) {
    env_.Set("PCEXPRESS", c.value);
    EXPECT_EQ(std::string(View(HomeDir())), c.home) << c.value;
  }
}

// Most values sit at an edge of their type: 0xFFFE and 0xFFFF must come back unsigned, -5 and -7
// with their sign, and 70000 needs more than 16 bits. A field read with the wrong width, sign or
// offset would therefore differ.
TEST_F(DoorInfoTest, EveryFieldIsReadFromItsOffset) {
  CallerRecord c;
  c.userName = "ANNA";
  c.location = "OSLO";
  c.securityLevel = 0xFFFE;
  c.confAccess = 0x1FF;
  c.uploads = 0xFFFF;
  c.downloads = 12;
  c.uploadKBytes = -5;
  c.downloadKBytes = 70000;
  c.comPort = 2;
  c.baud = 19200;
  c.timeLeft = -7;
  c.ansi = 1;
  c.userRecord = 65535;
  PutCaller(c);
  // The argument is the end of the file's name: "1" loads pcedoor.da1, which PutCaller wrote under
  // its default suffix.
  ASSERT_TRUE(LoadDoorInfo(MakeCounted("1")));
  EXPECT_EQ(View(UserName()), "ANNA");
  EXPECT_EQ(View(Location()), "OSLO");
  EXPECT_EQ(SecurityLevel(), 0xFFFE);
  EXPECT_EQ(ConfAccess(), 0x1FF);
  EXPECT_EQ(Uploads(), 0xFFFF);
  EXPECT_EQ(Downloads(), 12);
  EXPECT_EQ(UploadKBytes(), -5);
  EXPECT_EQ(DownloadKBytes(), 70000);
  EXPECT_EQ(ComPort(), 1);  // one less than in the file
  EXPECT_EQ(Baud(), 19200u);
  EXPECT_EQ(TimeLeft(), -7);
  EXPECT_EQ(Ansi(), 1);
  EXPECT_EQ(UserRecord(), 65535);
  // A load that succeeds puts nothing on the screen.
  EXPECT_TRUE(gFake.direct.empty());
}

TEST_F(DoorInfoTest, ComPortZeroWrapsTo255) {
  CallerRecord c;
  c.comPort = 0;
  PutCaller(c);
  ASSERT_TRUE(LoadDoorInfo(MakeCounted("1")));
  EXPECT_EQ(ComPort(), 255);
}

TEST_F(DoorInfoTest, ShortFileFillsFromItsStartAndLongFileIsCut) {
  CallerRecord c;
  c.userName = "BO";
  c.comPort = 1;
  std::string bytes = DoorInfoBytes(c);
  // The first 100 bytes hold the user name but neither the com port nor the baud, so those two are
  // read as zero.
  PutFile("pcedoor.da1", bytes.substr(0, 100));
  ASSERT_TRUE(LoadDoorInfo(MakeCounted("1")));
  EXPECT_EQ(View(UserName()), "BO");
  EXPECT_EQ(ComPort(), 255);  // zero from the missing part, then lowered
  EXPECT_EQ(Baud(), 0u);

  // Cleared between the loads, so that nothing of the first caller is left. Byte 485 must then be
  // zero and not one of the 0x55 bytes added to the file.
  std::memset(&gDoorInfo, 0, sizeof gDoorInfo);
  PutFile("pcedoor.da2", bytes + std::string(100, '\x55'));
  ASSERT_TRUE(LoadDoorInfo(MakeCounted("2")));
  EXPECT_EQ(gDoorInfo.raw[485], 0);
}

TEST_F(DoorInfoTest, StringFieldReadsOnPastItsField) {
  CallerRecord c;
  PutCaller(c);
  std::string bytes = FileBytes("pcedoor.da1");
  bytes[0] = 40;  // longer than the 30 of its field
  PutFile("pcedoor.da1", bytes);
  ASSERT_TRUE(LoadDoorInfo(MakeCounted("1")));
  EXPECT_EQ(UserName().length, 40);
  // Byte 0 is the name's length and its characters start at byte 1, so chars[31] is byte 32 of the
  // file, past the 30 characters at bytes 1 to 30. The length is taken as stored, not clamped.
  EXPECT_EQ(UserName().chars[31], bytes[32]);
}

TEST_F(DoorInfoTest, NoArgumentNamesThePlainFile) {
  CallerRecord c;
  c.userName = "PLAIN";
  PutFile("pcedoor.da", DoorInfoBytes(c));
  ASSERT_TRUE(LoadDoorInfo(CountedString{}));
  EXPECT_EQ(View(UserName()), "PLAIN");
}

TEST_F(DoorInfoTest, MissingOrReadOnlyFileIsReportedOnTheScreenOnly) {
  struct Case {
    bool present;
    mode_t mode;
  } cases[] = {{false, 0644}, {true, 0444}};
  for (const Case& c : cases) {
    // Reset for each case, so that the screen text compared below is that of this load alone.
    FakeReset();
    if (c.present) PutFile("pcedoor.da7", DoorInfoBytes(CallerRecord{}), c.mode);
    EXPECT_FALSE(LoadDoorInfo(MakeCounted("7")));
    EXPECT_EQ(gFake.direct,
              "\x1b[5m\x1b[1m\x1b[31mT:\\PCEDOOR.DA7 Not found!\x1b[0m\r\n");
    EXPECT_TRUE(gFake.lineOutput.empty());
    // A failed load leaves the record all zero, even when the file is there but read-only.
    for (uint8_t b : gDoorInfo.raw) ASSERT_EQ(b, 0);
  }
}

TEST_F(DoorInfoTest, MessageWithALongHomeIsNotCut) {
  // The home directory takes 255 characters; the message is longer.
  std::string home = "T:\\" + std::string(251, 'd') + "\\";
  env_.Set("PCEXPRESS", home);
  EXPECT_FALSE(LoadDoorInfo(MakeCounted("12")));
  EXPECT_EQ(gFake.direct, "\x1b[5m\x1b[1m\x1b[31m" + home +
                              "PCEDOOR.DA12 Not found!\x1b[0m\r\n");
}

}  // namespace
