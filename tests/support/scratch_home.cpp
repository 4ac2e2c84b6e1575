/*
 * Keeps a test's changes to its environment and its temporary directory reversible. Each
 * variable's first-seen value is saved before it is changed, and an empty dir_ means there is no
 * directory, so Make() and Remove() can each be repeated harmlessly.
 */
#include "scratch_home.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

void SavedEnvironment::Save(const char* name) {
  for (const Saved& s : saved_)
    if (s.name == name) return;  // the first value found is the one to give back
  const char* value = std::getenv(name);
  // Copied, since a later setenv may invalidate getenv's pointer; nullopt keeps an unset variable
  // apart from an empty one.
  saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
}

void SavedEnvironment::Set(const char* name, const std::string& value) {
  Save(name);
  setenv(name, value.c_str(), 1);
}

void SavedEnvironment::Unset(const char* name) {
  Save(name);
  unsetenv(name);
}

void SavedEnvironment::Put(const char* name, const char* value) {
  if (value != nullptr) Set(name, value);
  else Unset(name);
}

void SavedEnvironment::Restore() {
  for (auto s = saved_.rbegin(); s != saved_.rend(); ++s) {
    if (s->value) setenv(s->name.c_str(), s->value->c_str(), 1);
    else unsetenv(s->name.c_str());
  }
  saved_.clear();
}

ScratchHome::ScratchHome(const std::string& prefix) : prefix_(prefix) { Make(); }

void ScratchHome::Make() {
  if (!dir_.empty()) return;
  std::string pattern = "/tmp/" + prefix_ + "XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
}

ScratchHome::~ScratchHome() { Remove(); }

void ScratchHome::Remove() {
  if (dir_.empty()) return;
  std::error_code ignored;
  // The error_code overload reports failures without throwing, as the destructor needs.
  std::filesystem::remove_all(dir_, ignored);
  dir_.clear();
}
