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

// What the walk needs of a file beyond its listing: the owner's number and
// the hard links (link count, volume serial and file index), through one
// open handle: the open that reading the owner costs anyway, plus one query
// on it. Falls back to the owner alone (links 0) when the file cannot be
// opened that way.
struct FileOwnerAndLinks {
  uint32_t OwnerId = 0;
  uint32_t LinkCount = 0;  // 0 when unknown
  uint64_t Volume = 0;
  uint64_t Index = 0;
};
FileOwnerAndLinks OwnerAndLinksOfFile(const std::wstring& path);

}  // namespace platform::win32
