/*
 * Drives the rig's script through shell command lines, quoted once for each shell that will read
 * them. The constructor brings the machines up in a fresh temporary directory, and a failure ends
 * up as text in `skip`, not as an exception. Run and the destructor go through Rig too, while
 * DoorCommand only builds text, which the caller hands to Run or joins into a longer command.
 */
#include "e2e/netfs_rig.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

const std::string kRigScript = std::string(DIALROLL_SOURCE_DIR) + "/scripts/netfs-rig.sh";
constexpr int kCantRig = 77;

}  // namespace

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote can't be escaped inside single quotes, so each one closes the word, adds \' and
  // opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

NetfsRig::NetfsRig(int machines, int pingTimeout) {
  char name[] = "/tmp/drn-rig-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    skip = "can't make a directory for the rig";
    return;
  }
  // Set before the script runs, so the destructor also takes down a rig that came up only in part;
  // while empty, it does nothing.
  dir = name;
  std::string args = "--machines " + std::to_string(machines) + " --owner " +
                     std::to_string(getpid());
  if (pingTimeout > 0) args += " --ping-timeout " + std::to_string(pingTimeout);
  Ran up = Rig("up", args);
  if (up.code == kCantRig) skip = "no GlusterFS rig: " + up.err;
  else if (up.code != 0) skip = "the GlusterFS rig failed (exit " + std::to_string(up.code) + "): " + up.err;
  while (!skip.empty() && (skip.back() == '\n')) skip.pop_back();
}

NetfsRig::~NetfsRig() {
  if (dir.empty()) return;
  Rig("down");
  std::system(("rm -rf " + Quoted(dir)).c_str());
}

// `args` is pasted in unquoted to carry several words, so callers quote each value themselves.
Ran NetfsRig::Rig(const std::string& command, const std::string& args) const {
  // The output files go into the rig's directory, beside the volume.
  return RunShellIn(dir, Quoted(kRigScript) + " " + command + " " + Quoted(dir) + " " + args +
                                " </dev/null");
}

Ran NetfsRig::Run(const std::string& machine, const std::string& command) const {
  return Rig("run", machine + " sh -c " + Quoted(command));
}

Ran MakeHomeOn(const NetfsRig& rig, const std::string& machine, const std::string& home) {
  return rig.Run(machine, "DIALROLL_SETUP=" + Quoted(std::string(DIALROLL_BIN_DIR) +
                                                     "/dialroll-setup") +
                              " " + Quoted(std::string(DIALROLL_SOURCE_DIR) +
                                           "/scripts/make-sample-home.sh") +
                              " " + Quoted(home));
}

std::string DoorCommand(const NetfsRig& rig, const std::string& machine, const std::string& home,
                        const std::string& board, const std::string& through) {
  std::string input = rig.dir + "/input-" + machine + "-" + board;
  // A sanitizer's leak check can't run in a traced process: it would end
  // the door with an error of its own.
  std::string leaks = through.empty() ? "" : " ASAN_OPTIONS=detect_leaks=0";
  // The shell's printf turns \r into a carriage return, while `board` goes in through %s and stays
  // literal. `through` is unquoted so that it splits into a command and its arguments.
  return "printf '%s\\r1\\rGROUP\\r' " + Quoted(board) + " >" + Quoted(input) + " && cd " +
         Quoted(home) + " && env -i PATH=/usr/bin:/bin PCEXPRESS=" + Quoted(home) +
         " DIALROLL_RUN_DIR=" + Quoted(rig.dir + "/run-" + machine) + leaks + " " + through + " " +
         Quoted(DIALROLL_BINARY) + " 1 <" + Quoted(input) + " >/dev/null";
}
