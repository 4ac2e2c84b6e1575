#pragma once
// The DOS environment lookup: the name asked for is put into capitals and
// compared byte for byte with the names in the environment; the value is
// cut at 255 characters, and a missing variable gives an empty value.
#include "platform/charset/counted_string.h"

CountedString EnvLookup(const char* name);
