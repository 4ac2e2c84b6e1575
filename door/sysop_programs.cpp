#include "door/sysop_programs.h"

#include <string>

void DosShell() {}
void RunUserEditor() {}

CountedString DecimalText(uint16_t value) {
  return MakeCounted(std::to_string(value));
}
