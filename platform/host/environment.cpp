/*
 * Reads and changes the process's environment. EnvLookup capitalises the wanted name alone, so a
 * variable stored as "Path" is not found, while setting and unsetting take the name as given.
 */
#include "platform/host/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

CountedString EnvLookup(const char* name) {
  CountedString value;
  if (name == nullptr) return value;
  std::string wanted = name;
  for (char& c : wanted) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    // The '=' must follow directly, or PATH would also match PATHEXT.
    if (std::strncmp(text, wanted.c_str(), wanted.size()) == 0 &&
        text[wanted.size()] == '=') {
      return MakeCounted(text + wanted.size() + 1);
    }
  }
  return value;
}

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }
