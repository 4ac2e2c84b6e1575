#pragma once
// The lines the home's set-up says, one for each thing it did or found.
#include <string>
#include <utility>
#include <vector>

struct SetupLine {
  enum Kind {
    kNote,     // what setup did or found
    kSetting,  // NAME=VALUE the door's environment needs
    kWarning,  // what would end a call or leave a gap, without stopping it
    kProblem,  // something the door would trip over: the home is not ready
  };
  Kind kind = kNote;
  std::string text;  // one line for the sysop, without a line end
  // The file belongs to another user: setup run by root with --user for
  // this user would give it to this user.
  bool rootMends = false;
};

using SetupLines = std::vector<SetupLine>;

inline void Say(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::kNote, std::move(text)});
}
inline void Warn(SetupLines& lines, std::string text) {
  lines.push_back({SetupLine::kWarning, std::move(text)});
}
inline void Problem(SetupLines& lines, std::string text, bool rootMends = false) {
  lines.push_back({SetupLine::kProblem, std::move(text), rootMends});
}
