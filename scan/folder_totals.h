#pragma once
// A folder's size as du gives it, for every walked folder: the one figure
// every view that ranks, draws, sums or watches folders shows (the top
// folders list, the treemap, the growth report's folders, the monitoring
// output, the progress line's end, the fleet). Entry point: TFolderTotals,
// and ScanTotalAsDu for the whole scan alone.
//
// The figures are those of `du -B1 -d N` (size on disk) and
// `du --apparent-size -B1 -d N` (size) run once over the scanned folder:
// - a folder counts its own space (its listing's blocks and size) and that
//   of every folder below it, as well as its files;
// - a file of several names (hard links) counts once, in the folder where
//   du's one pass meets it first: du goes depth first through each folder's
//   entries in listing order, entering a sub-folder when it meets it, so a
//   name in a sub-folder listed before a folder's own file comes first.
//   The walk's own rule (the first name it lists, a folder's files before
//   its sub-folders) decides only which name the reports' file totals count.
// Files and Folders count names: a file of several names is a file in each
// folder that holds one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_details.h"
#include "scan/scan_tree.h"

struct TFolderTotal {
  // The files below at any depth, each file once (the rule above).
  int64_t Size = 0;
  int64_t SizeOnDisk = 0;
  int64_t Files = 0;    // file names below at any depth
  int64_t Folders = 0;  // folders below at any depth
  // What the folders themselves take, this one and every one below it.
  int64_t FolderSize = 0;
  int64_t FolderSizeOnDisk = 0;

  // du's figures: the files and the folders.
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
  // Whether file entry `i` of Files brings its bytes to its folder's
  // figures: false for a further name of a file du met first elsewhere.
  bool Counts(size_t i) const { return FOtherName.empty() ? !FScan.Files[i].OtherName : !FOtherName[i]; }
  int64_t CountedSize(size_t i) const { return Counts(i) ? FScan.Files[i].FileSize : 0; }
  int64_t CountedSizeOnDisk(size_t i) const { return Counts(i) ? FScan.SizeOnDisk(FScan.Files[i]) : 0; }

 private:
  // Fills FOtherName by du's pass, where it differs from the walk's rule.
  void LinksAsDu();

  const TScanDetails& FScan;
  TScanTree FTree;
  std::vector<TFolderTotal> FTotals;
  std::vector<uint32_t> FParent;
  std::vector<uint32_t> FEntry;
  // By entry: a further name under du's rule; empty when no file of the
  // scan had a second name (then both rules agree).
  std::vector<bool> FOtherName;
};

// The whole scan's figures (TFolderTotals(scan)[0]) without building the
// tree: for the views that show the scanned folder alone.
TFolderTotal ScanTotalAsDu(const TScanDetails& scan);

// The top-level folders' figures, by RootFolders index: entry i > 0 is the
// folder of that name directly in the scanned folder; entry 0 the scanned
// folder less them (its own files and its own space), so that the entries
// add up to the whole. A top-level folder not found in the tree keeps 0.
std::vector<TFolderTotal> TopLevelAsDu(const TScanDetails& scan, const TFolderTotals& totals);
