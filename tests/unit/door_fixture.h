#pragma once
// A BBS home on drive T: (a fresh directory) and the fake devices reset, for
// tests that run door services or the whole flow.
#include <string>

#include "fake/fake_platform.h"
#include "records.h"
#include "unit/file_fixture.h"

class DoorFixture : public FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    FakeReset();
    env_.Set("PCEXPRESS", "T:\\");
  }

  void PutCaller(const CallerRecord& caller, const std::string& suffix = "1") {
    PutFile("pcedoor.da" + suffix, DoorInfoBytes(caller));
  }
};
