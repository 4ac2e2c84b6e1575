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

// The telnet offer a `telnet:` line sends first, in one write (15 bytes,
// NULs included).
inline const std::string kTelnetOffer(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00", 15);
inline const std::string kTitle =
    "\x1b[1m\x1b[40m\x1b[36m    D\x1b[0m\x1b[36mIAL\x1b[1m\x1b[36mR\x1b[0m\x1b[36mOLL "
    "\x1b[1m\x1b[37m1.0\xe1 \x1b[36mb\x1b[0m\x1b[36mY \x1b[1m\x1b[37mSiLVeR MoTH/XiL     "
    "\x1b[36mc\x1b[0m\x1b[36mALl \x1b[1m\x1b[37mdEEPHaRBoUR \x1b[36ma\x1b[0m\x1b[36mT "
    "\x1b[1m\x1b[37m+00-!ABROAD!      ";
// The greeting and the first prompt, as CP437: all a caller gets before he
// types.
inline const std::string kGreeting = "\x1b[0m\r\n\x1b[0m\r\n" + kTitle + "\r\n" +
                                     "\x1b[0m\x1b[40m\x1b[37m" + std::string(79, '=') + "\r\n" +
                                     "\x1b[0m\x1b[40m\x1b[36mENTER BBS NAME " + kNamePrompt;

// How often `part` stands in `text` (overlapping ones too).
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The local screen's bytes without the status lines' blank form, which the
// first poll of a field writes to the screen alone.
inline std::string WithoutStatusBlank(std::string text) {
  const std::string blank = "\x1b[1;0H" + std::string(80, ' ') + "\x1b[2;0H" +
                            std::string(80, ' ');
  for (size_t at; (at = text.find(blank)) != std::string::npos;)
    text.erase(at, blank.size());
  return text;
}
