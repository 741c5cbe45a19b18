#pragma once
// The folder tree of a scan result, rebuilt from its records: which folder of
// Folders each folder entry was walked as, and the items of every folder in
// list order. An item is an entry of Files (below Entries()) or, for a
// walked folder that no entry stands for, Entries() + its Folders index, so
// nothing the walk recorded is left out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_details.h"

class TScanTree {
 public:
  explicit TScanTree(const TScanDetails& scan);

  static constexpr uint32_t kNone = UINT32_MAX;
  size_t Entries() const { return FEntries; }
  size_t Folders() const { return FStart.empty() ? 0 : FStart.size() - 1; }
  // The Folders index entry `i` was walked as, or kNone.
  uint32_t FolderOfEntry(size_t i) const { return FFolderOfEntry[i]; }
  // The Folders index of item `item`'s folder, when the item is a walked
  // folder; else kNone.
  uint32_t FolderOfItem(uint32_t item) const {
    return item >= FEntries ? static_cast<uint32_t>(item - FEntries) : FFolderOfEntry[item];
  }
  size_t First(uint32_t folder) const { return FStart[folder]; }
  size_t End(uint32_t folder) const { return FStart[folder + 1]; }
  uint32_t Item(size_t position) const { return FItems[position]; }
  // The folders, every one after all the folders below it (the scanned
  // folder last): the order in which totals are summed up.
  std::vector<uint32_t> ChildrenFirst() const;

  // A folder index outside Folders counts as the scanned folder, as the
  // analysis treats it.
  static uint32_t FolderIndex(int32_t index, size_t folders) {
    return index > 0 && static_cast<size_t>(index) < folders ? static_cast<uint32_t>(index) : 0;
  }

 private:
  size_t FEntries;
  std::vector<uint32_t> FFolderOfEntry;
  std::vector<size_t> FStart;
  std::vector<uint32_t> FItems;
};
