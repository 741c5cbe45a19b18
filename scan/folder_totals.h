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
  // What the folders themselves take, this one and every one below it: du
  // counts them, the file figures above leave them out.
  int64_t FolderSize = 0;
  int64_t FolderSizeOnDisk = 0;

  // The figures du gives: the files and the folders.
  int64_t SizeAsDu() const { return Size + FolderSize; }
  int64_t SizeOnDiskAsDu() const { return SizeOnDisk + FolderSizeOnDisk; }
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
