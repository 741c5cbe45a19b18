#pragma once
// Paths longer than the system's limit (PATH_MAX, 4,096 bytes) on Linux: the
// kernel refuses them whole, so they are followed in pieces (Linux only).
#include <string_view>

namespace platform {

// Opens the folder `path` relative to `dir` (AT_FDCWD for the working folder
// or an absolute path) in pieces below the system's path limit, so any length
// works. O_NOFOLLOW applies to the last component only. A descriptor, or -1
// with errno set.
int OpenFolderPath(int dir, std::string_view path, bool follow_last);

}  // namespace platform
