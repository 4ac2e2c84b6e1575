#pragma once
// This process's environment, which the programs it runs inherit.
#include <string>

#include "platform/charset/counted_string.h"

// The DOS environment lookup: the name asked for is put into capitals and
// compared byte for byte with the names in the environment; the value is
// cut at 255 characters, and a missing variable gives an empty value.
CountedString EnvLookup(const char* name);
// Sets `name` to `value`, replacing a value it had.
void SetEnvironmentValue(const std::string& name, const std::string& value);
// Takes `name` out of the environment.
void UnsetEnvironmentValue(const std::string& name);
