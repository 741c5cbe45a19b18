/*
 * Keeps a vector of stamps sorted by name offset: Keep appends in the common in-order case, and
 * Find uses binary search.
 */
#include "scan/file_stamps.h"

#include <algorithm>

void TFileStamps::Keep(uint64_t name_offset, uint64_t inode, int64_t changed_ns) {
  const TStamp stamp{name_offset, inode, changed_ns};
  // The walk names entries in order: appended, the list stays sorted. An
  // entry named again replaces its stamp.
  if (FStamps.empty() || FStamps.back().NameOffset < name_offset) {
    FStamps.push_back(stamp);
    return;
  }
  // Out-of-order offsets take the sorted insert path, which costs a shift of the later elements.
  auto at = std::lower_bound(FStamps.begin(), FStamps.end(), name_offset,
                             [](const TStamp& s, uint64_t offset) { return s.NameOffset < offset; });
  if (at != FStamps.end() && at->NameOffset == name_offset)
    *at = stamp;
  else
    FStamps.insert(at, stamp);
}

// Leaves inode and changed_ns untouched when it returns false.
bool TFileStamps::Find(uint64_t name_offset, uint64_t& inode, int64_t& changed_ns) const {
  auto at = std::lower_bound(FStamps.begin(), FStamps.end(), name_offset,
                             [](const TStamp& s, uint64_t offset) { return s.NameOffset < offset; });
  if (at == FStamps.end() || at->NameOffset != name_offset) return false;
  inode = at->Inode;
  changed_ns = at->ChangedNs;
  return true;
}
