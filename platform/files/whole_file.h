#pragma once
// Files written or read whole at once, for the home's set-up and the door
// information file the drop-file door writes. Each path is walked on
// descriptors (file_walk.h): a link another user may have planted is not
// followed, and the file is created, read or renamed relative to its
// directory's descriptor.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/file_walk.h"
#include "platform/files/host_failure.h"

// Creates `path` with exactly `bytes`, never over an existing file; a file
// that could not be written whole is removed again.
bool CreateWhole(const std::string& path, std::string_view bytes, HostFailure& failure);
// Creates the empty file that the symbolic link `path` points at (an
// existing one is left as it is).
bool CreateLinkTarget(const std::string& path, HostFailure& failure);
// Writes `size` bytes as the new file the walk `w` ended at: into a new
// file beside it (NAME.new<pid>, in the walked directory), then renamed
// over the old one (renameat on the directory's descriptor), whose
// permission bits it keeps, with `addedMode` always added. Gives false
// with the reason ("FILE: REASON"); nothing new is left then.
bool ReplaceWhole(WalkedName& w, const void* bytes, size_t size, unsigned addedMode,
                  HostFailure& failure);
// Reads the file's first `size` bytes, or what there is of them; false when
// it can't be opened or read, or is no regular file.
bool ReadFileStart(const std::string& path, void* buffer, size_t size, size_t& got);
