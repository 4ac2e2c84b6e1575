#pragma once
// What the host left the door: the kind of the drop file's comm handle and
// of standard input, and which host it is by its environment.
#include "door32/door32_drop.h"

Door32Facts LookAtHost(long long handle);
