#pragma once
// The duplicate files of a scan, found after the walk from what it recorded:
// files are grouped by size, a size group by the hash of each file's first
// and last 4 KiB, then by the hash of its whole content; only files that
// could still be copies of another are read, on several threads, the
// largest groups first. The names of one file (hard links) are one file,
// never a copy of itself.
//
// Memory is per candidate (a file whose size another file shares), about
// 300 bytes each at the peak with the cache's entries (350 when the cache
// was read during the walk), and the walk's stamps of 24 bytes per file of
// at least the smallest size; nothing else per entry of the tree.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/scan_details.h"

class TFolderTotals;
class THashCacheReading;

struct TDuplicateOptions {
  int64_t MinSize = 1;  // smaller files are left out; empty files always
  bool Verify = false;  // confirm every group byte by byte
  int Threads = 1;      // reading threads
  std::string CacheFile;  // the hash cache of the folder; empty for none
  // The cache being read since before the walk, if it was started.
  std::shared_ptr<THashCacheReading> CacheReading;
  // The run's folder totals (scan/folder_totals.h), asked for only when a
  // copy has several names: a copy's wasted bytes lie in the top-level
  // folder of the name du counts it under, as in every folder figure.
  // Unset: built here when needed.
  std::function<const TFolderTotals&()> Totals;
};

// One name of a file of a group.
struct TDuplicateName {
  size_t Entry = 0;   // into the scan's Files
  uint32_t File = 0;  // which file of the group: 0 is the copy kept
};

struct TDuplicateGroup {
  int64_t Size = 0;      // of each copy
  int64_t Wasted = 0;    // size on disk of every copy but the first
  uint32_t Files = 0;    // copies (names of one file count once)
  std::vector<TDuplicateName> Names;  // by file, each file's names by path
};

// A file left out of its group, and why.
struct TUnreadCopy {
  std::string Path;
  std::string Cause;
};

struct TDuplicateFigures {
  TDuplicateOptions Options;
  std::vector<TDuplicateGroup> Groups;  // most wasted first
  int64_t WastedBytes = 0;
  int64_t Copies = 0;  // files beyond the first of their groups
  // By index into RootFolders: a copy of several names lies where du counts
  // it, so removing the copies frees these in du's figures of each folder.
  std::vector<int64_t> WastedByRoot;
  std::array<int64_t, kCategoryCount> WastedByCategory{};
  std::vector<TUnreadCopy> Unread;  // in path order
  // How the work went: files of a shared size, edges and whole files read,
  // files whose hashes came from the cache, bytes read.
  int64_t Candidates = 0, EdgeReads = 0, FullReads = 0, CacheHits = 0, BytesRead = 0;
  int64_t VerifyReads = 0;  // files compared byte by byte with another (:verify)
  // Candidates the walk kept a stamp of (looked up in the cache without a
  // call to the system), and those looked up by name instead.
  int64_t WalkStamps = 0, StampsByName = 0;
  // Seconds taken by the steps: the stamps and edges, the whole files, the
  // byte-by-byte check, the cache (read and written), all of it.
  double EdgeSeconds = 0, FullSeconds = 0, VerifySeconds = 0, CacheSeconds = 0, Seconds = 0;
  // Why the cache was not used or not saved; empty when all went well.
  std::string CacheProblem;
};

// Finds the duplicate files of `scan`. Files that cannot be read are left
// out of their groups and listed in Unread; the caller reports them.
TDuplicateFigures FindDuplicates(const TScanDetails& scan, const TDuplicateOptions& options);
// The same for several sets of options at once (the threads and the cache
// of the first): the hash cache is read once, each search finds what those
// before it read, and the cache is written once, with what any of them used.
std::vector<TDuplicateFigures> FindDuplicates(const TScanDetails& scan, const std::vector<TDuplicateOptions>& asked);
