#pragma once
// A scratch BBS home for a test: a fresh directory made by mkdtemp(3) and
// removed with all it holds at the end, and the variables of the test
// process's environment that the test sets (setenv(3)/unsetenv(3)), each
// given back as it was found: set to its old value, or unset.
#include <optional>
#include <string>
#include <vector>

// Variables set or unset for a while; the first change of each name saves
// what it was, and Restore() (or the end of the object) puts it back.
class SavedEnvironment {
 public:
  SavedEnvironment() = default;
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;
  ~SavedEnvironment() { Restore(); }

  void Set(const char* name, const std::string& value);
  void Unset(const char* name);
  // Sets `name` to `value`, or unsets it when `value` is null.
  void Put(const char* name, const char* value);
  void Restore();

 private:
  void Save(const char* name);
  struct Saved {
    std::string name;
    std::optional<std::string> value;  // none: it was unset
  };
  std::vector<Saved> saved_;
};

// A directory /tmp/<prefix>XXXXXX of the test's own, with the environment
// it sets for it; dir() is empty when mkdtemp failed or once removed.
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& prefix = "dialroll_scratch_");
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  ~ScratchHome();

  const std::string& dir() const { return dir_; }
  // `relative` under the directory.
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  // Removes the directory now (also done at the end); the environment stays.
  void Remove();
  // A fresh directory after Remove() (a fixture's SetUp() after its
  // TearDown()); nothing when there is one.
  void Make();

  SavedEnvironment env;

 private:
  std::string prefix_;
  std::string dir_;
};
