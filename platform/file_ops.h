#pragma once
// The size of one file, and its removal: what keeping old files in check
// (log files, the history database) needs.
#include <cstdint>
#include <string>

namespace platform {

// The size of a file in bytes; -1 when it cannot be read.
int64_t FileSize(const std::string& path);
// Removes a file; false when it cannot be removed.
bool RemoveFile(const std::string& path);

}  // namespace platform
