#pragma once
// What every walked folder holds at any depth: bytes, bytes on disk, files
// and folders below it (bytes as the totals count them: see
// TScanDetails::CountsInTotals). Summed once after the analysis, in one pass over the
// records and one over the folders (each before the folder above it), and
// shared by every writer that ranks or draws folders.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_details.h"
#include "scan/scan_tree.h"

struct TFolderTotal {
  int64_t Size = 0;
  int64_t SizeOnDisk = 0;
  int64_t Files = 0;    // files below at any depth
  int64_t Folders = 0;  // folders below at any depth
};

class TFolderTotals {
 public:
  explicit TFolderTotals(const TScanDetails& scan);

  const TScanTree& Tree() const { return FTree; }
  size_t size() const { return FTotals.size(); }
  // By Folders index; entry 0 is the scanned folder, the whole scan.
  const TFolderTotal& operator[](size_t folder) const { return FTotals[folder]; }
  // The folder that holds `folder`; TScanTree::kNone for the scanned folder.
  uint32_t Parent(size_t folder) const { return FParent[folder]; }
  // The entry of Files that stands for `folder`; TScanTree::kNone for the
  // scanned folder and for a walked folder no entry stands for.
  uint32_t EntryOf(size_t folder) const { return FEntry[folder]; }

 private:
  TScanTree FTree;
  std::vector<TFolderTotal> FTotals;
  std::vector<uint32_t> FParent;
  std::vector<uint32_t> FEntry;
};
