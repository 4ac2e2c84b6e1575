#pragma once
// Changing this process's environment, which the programs it runs inherit.
#include <string>

// Sets `name` to `value`, replacing a value it had.
void SetEnvironmentValue(const std::string& name, const std::string& value);
// Takes `name` out of the environment.
void UnsetEnvironmentValue(const std::string& name);
