#pragma once
// --explain: what dialroll-door32 would do with a drop file, for the sysop
// who sets a host up. Writes nothing and runs nothing.
#include <cstdio>
#include <string>

#include "door32/door32_drop.h"

struct Door32Plan {
  std::string dropPath;
  Door32Drop drop;       // the minutes already taken from WWIV's seconds
  bool wwivSeconds = false;
  long long line9 = 0;   // line 9 as written
  std::string recordPath;
  std::string line;
  Door32Rule rule = Door32Rule::StandardInput;
  long node = 0;         // the node the door would run as
  bool nodeFromRange = false;
};

void PrintPlan(std::FILE* out, const Door32Plan& plan);
