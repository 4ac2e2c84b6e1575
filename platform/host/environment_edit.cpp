/*
 * Hands C++ strings to libc's setenv and unsetenv, which edit the process-wide environment.
 */
#include "platform/host/environment_edit.h"

#include <cstdlib>

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }
