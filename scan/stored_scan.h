#pragma once
// A scan's records rebuilt from its entries as the history keeps them
// (path, name, size, category, owner, the further names of hard-linked
// files), so a stored scan can be shown as the scan of a run is. The
// history keeps no times and no size on disk: those stay unknown (0).
#include <cstdint>
#include <string>
#include <unordered_map>

#include "scan/scan_details.h"
#include "scan/scan_tally.h"

class TStoredScanBuilder {
 public:
  // `scan` is empty and names the scanned folder (ScanPath).
  explicit TStoredScanBuilder(TScanDetails& scan);
  void Add(const TTallyEntry& entry);
  // After the last entry: the scan's totals.
  void Finish();

 private:
  // The Folders index of `path` (below the scanned folder), added with
  // every folder on the way to it where not yet there.
  uint32_t FolderIndex(std::string_view path);

  TScanDetails& FScan;
  std::unordered_map<std::string, uint32_t> FFolderOf;  // by path
  std::unordered_map<std::string, int32_t> FOwnerOf;    // by name
  std::string FLastPath;
  uint32_t FLastFolder = 0;
};
