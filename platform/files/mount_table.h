#pragma once
// The mount table as the kernel gives it in /proc/self/mountinfo, and the
// mount that holds a path: what a tool needs to tell which file system a
// board's home is on.
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_failure.h"

struct MountEntry {
  unsigned major = 0, minor = 0;  // the file system's device (st_dev)
  std::string mountPoint;         // unescaped (\040 is a blank...)
  std::string mountOptions;       // per mount: "rw,relatime"
  std::string fsType;             // "ext4", "fuse.sshfs", "nfs4"...
  std::string source;             // "/dev/sda1", "server:/export"...
  std::string superOptions;       // the file system's own: "rw,vers=4.2,..."
};

// One line of mountinfo: "36 35 98:0 /root /mnt opts [tags...] - type
// source superopts". False when it is not of that form.
bool ParseMountInfoLine(std::string_view line, MountEntry& entry);
// Every line of the text that parses, in the table's order.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount that holds the absolute path `path` (every link resolved):
// of the mounts whose mount point is `path` or a directory above it, the
// longest; of those of equal length the last (the one mounted on top).
// With `haveDevice`, the mounts of that device are judged first, and the
// others only when none of them holds the path. False when none does.
bool MountHolding(const std::vector<MountEntry>& table, const std::string& path,
                  bool haveDevice, unsigned major, unsigned minor, MountEntry& found);

// Whether the comma-separated `options` hold `name` (as "name" or
// "name=value"); the value goes into `value`.
bool MountOption(const std::string& options, std::string_view name, std::string& value);

// Reads this process's mount table and finds the mount that holds `path`
// (made real, and judged on its device). False with the system's words in
// `failure` when the path or the table can't be read.
bool MountOfPath(const std::string& path, MountEntry& entry, HostFailure& failure);
