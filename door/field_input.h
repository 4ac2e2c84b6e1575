#pragma once
// A line typed by the caller or the sysop, echoed to both sides.
#include <cstdint>

#include "platform/charset/counted_string.h"

// Reads a line of at most `maxLength` characters, echoed to both sides.
void ReadField(int16_t maxLength, int16_t startLength, CountedString& text);
