/*
 * Builds DOS names from the PCEXPRESS setting; an empty setting gives a lone backslash, so a name
 * can always follow.
 */
#include "door/home_files.h"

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
