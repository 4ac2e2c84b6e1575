// Where the door information lies: shared by the door, which reads it, and
// dialroll-door32, which writes it from a DOOR32.SYS drop file.
#include "door/door_info.h"
#include "platform/host/this_process.h"

CountedString HomeDir() {
  CountedString dir = EnvLookup("PCEXPRESS");
  if (dir.length == 0 || dir.chars[dir.length - 1] != '\\') Append(dir, "\\");
  return dir;
}

CountedString DoorInfoName(const CountedString& suffix) {
  CountedString name = HomeDir();
  Append(name, kDoorInfoPrefix);
  Append(name, View(suffix));
  return name;
}
