#pragma once
// Machines made of namespaces around a real GlusterFS volume
// (scripts/netfs-rig.sh): each machine its own network, PID, mount and
// host name, the volume mounted with the FUSE client at the same path on
// every one. Up for the life of the object, torn down whatever happens
// (also when the test process dies: the rig watches it).
#include <string>

#include "e2e/door_process.h"

struct NetfsRig {
  std::string dir;   // the rig's directory; the volume is dir + "/mnt"
  std::string skip;  // why there is no rig (then nothing else works)

  // `pingTimeout`: the volume's network.ping-timeout, 0 for its default.
  explicit NetfsRig(int machines = 2, int pingTimeout = 0);
  ~NetfsRig();
  NetfsRig(const NetfsRig&) = delete;
  NetfsRig& operator=(const NetfsRig&) = delete;

  std::string Volume() const { return dir + "/mnt"; }
  // Runs `command` with /bin/sh on `machine` ("m1", "m2"...), in the volume.
  Ran Run(const std::string& machine, const std::string& command) const;
  // The rig's script with these arguments (after the command, RIG).
  Ran Rig(const std::string& command, const std::string& args = "") const;
};

// `text` as one word of a shell's command line.
std::string Quoted(const std::string& text);

// A sample BBS home made by dialroll-setup at `home` on `machine`, with a
// local caller's door information for node 1 (make-sample-home.sh).
Ran MakeHomeOn(const NetfsRig& rig, const std::string& machine, const std::string& home);
// A shell command that runs the door as node 1 in `home` with a caller
// who adds `board`, its console in a run directory of `machine`'s own;
// through `through` (a command and its arguments, e.g. strace) when given.
std::string DoorCommand(const NetfsRig& rig, const std::string& machine, const std::string& home,
                        const std::string& board, const std::string& through = "");
