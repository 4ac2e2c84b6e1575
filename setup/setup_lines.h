#pragma once
// The lines the home's set-up says, one for each thing it did or found.
#include <string>
#include <utility>
#include <vector>

struct SetupLine {
  enum class Kind {
    Note,     // what setup did or found
    Setting,  // NAME=VALUE the door's environment needs
    Warning,  // what would end a call or leave a gap, without stopping it
    Problem,  // something the door would trip over: the home is not ready
  };
  Kind kind = Kind::Note;
  std::string text;  // one line for the sysop, without a line end
  // The file belongs to another user: setup run by root with --user for
  // this user would give it to this user.
  bool rootMends = false;
};

using SetupLines = std::vector<SetupLine>;

inline void Say(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::Kind::Note, std::move(text)});
}
inline void Warn(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::Kind::Warning, std::move(text)});
}
inline void Problem(SetupLines& lines, std::string text, bool rootMends = false) {
  lines.push_back({SetupLine::Kind::Problem, std::move(text), rootMends});
}
