#pragma once
// Deleting what the user chose to delete in the browser: the only place the
// program removes anything of a user's tree.
#include <string>

namespace platform {

// Removes the file, link or folder at `path` with everything below it.
// Symbolic links are removed, never followed, and the removal never leaves
// the device of the folder that holds `path`. Everything is checked before
// anything is removed: a mount point (at `path` or below it), or a folder
// the user may not change, is refused with nothing removed. Returns empty
// when all is gone, else what stopped it, naming the object and the cause
// in the system's words.
std::string RemoveTree(const std::string& path);

}  // namespace platform
