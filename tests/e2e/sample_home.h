#pragma once
// A BBS home with a configuration file and a caller's door information,
// ready for a launch of the door with the suffix 1.
#include <string>

#include "e2e/door_process.h"
#include "records.h"

struct SampleHome {
  BbsHome home = MakeBbsHome();
  DoorLaunch launch;

  explicit SampleHome(uint32_t baud, CallerRecord caller = {}) {
    caller.baud = baud;
    WriteFile(home.dir + "/pcedoor.da1", DoorInfoBytes(caller));
    WriteFile(home.dir + "/express.cf0", ConfigBytes(home.textDir + "/"));
    launch.env["PCEXPRESS"] = home.dir;
    launch.args = {"1"};
    launch.workDir = home.dir;
  }
  ~SampleHome() { std::system(("rm -rf '" + home.dir + "'").c_str()); }

  std::string File(const std::string& name) const {
    return ReadFile(home.dir + "/" + name);
  }
};

constexpr const char* kNamePrompt = "(MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
constexpr const char* kNumberPrompt = "(MAX 22 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
constexpr const char* kGroupPrompt = "(MAX 23 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
constexpr const char* kCarrierLost = "Carrier lost, Returning to board....\r\n";

// The local screen's bytes without the status lines' blank form, which the
// first poll of a field writes to the screen alone.
inline std::string WithoutStatusBlank(std::string text) {
  const std::string blank = "\x1b[1;0H" + std::string(80, ' ') + "\x1b[2;0H" +
                            std::string(80, ' ');
  for (size_t at; (at = text.find(blank)) != std::string::npos;)
    text.erase(at, blank.size());
  return text;
}
