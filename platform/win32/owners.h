#pragma once
// File owners by security identifier. Each distinct SID gets a small number
// the walk hands on as DirectoryEntry::OwnerId; its account name is looked up
// once.
#include <cstdint>
#include <string>

namespace platform::win32 {

// The number of the owner of the file at `path` (a path as the API takes
// it, long-path prefix included); 0 when the owner cannot be read.
uint32_t OwnerIdOfFile(const std::wstring& path);

}  // namespace platform::win32
