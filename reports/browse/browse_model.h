#pragma once
// What the browser shows of a finished scan: the items of each folder with
// the figures the reports give them (a folder's size as du counts it, from
// the scan's folder totals), their change since the scan before, and the
// order they are listed in. Each folder's order is worked out the first
// time it is shown in a given sort, and kept: a folder of many items is
// sorted once, not at every key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"
#include "scan/scan_details.h"

enum class TBrowseSort { Size, Name, Count, Modified, Growth };

class TBrowseModel {
 public:
  TBrowseModel(const TScanDetails& scan, const TFolderTotals& totals);

  // The scan before, to show what changed; null for none. Kept, not owned.
  void SetPrevious(const TPreviousSizes* previous);
  bool HasPrevious() const { return FPrevious != nullptr; }

  const TScanDetails& Scan() const { return FScan; }
  const TFolderTotals& Totals() const { return FTotals; }

  // A row of a folder's listing: an item of the scan tree, or (kGone set)
  // an entry of the scan before that is gone, by its index in Gone().
  static constexpr uint32_t kGone = 0x80000000u;
  static bool IsGone(uint32_t row) { return (row & kGone) != 0; }

  // The rows of `folder` in the order asked: the largest (newest, most
  // grown, most items) first, or by name from A; `reverse` turns it round.
  // Gone entries come last whatever the order.
  const std::vector<uint32_t>& Rows(uint32_t folder, TBrowseSort sort, bool reverse, bool apparent);

  // --- the figures of a row ---
  std::string_view Name(uint32_t row) const;
  std::string Path(uint32_t row) const;
  // The Folders index of the row's folder; TScanTree::kNone for a file, a
  // folder the walk did not enter and a gone entry.
  uint32_t FolderOf(uint32_t row) const;
  bool IsFolderEntry(uint32_t row) const;
  // The entry of Files; TScanTree::kNone for a folder no entry stands for
  // and a gone entry.
  uint32_t EntryOf(uint32_t row) const;
  // Size on disk (or the apparent size), as du counts it: a folder with
  // everything below it, a further name of a hard-linked file as nothing.
  int64_t Size(uint32_t row, bool apparent) const;
  // Items below a folder at any depth (files and folders); 0 for a file.
  int64_t Items(uint32_t row) const;
  int64_t Modified(uint32_t row) const;  // seconds since 1970; 0 unknown
  // The change of the row's bytes since the scan before. `Known` false when
  // there is no comparison; `New` for an entry the scan before did not
  // have; a gone entry changed by minus its earlier bytes.
  struct TChange {
    bool Known = false;
    bool New = false;
    int64_t Bytes = 0;
  };
  TChange Change(uint32_t row) const;

  // The same for a folder by its Folders index (the header's totals).
  int64_t FolderSize(uint32_t folder, bool apparent) const;
  int64_t FolderItems(uint32_t folder) const;
  TChange FolderChange(uint32_t folder) const;

  // The row of `folder` in the listing of the folder above it.
  uint32_t RowOfFolder(uint32_t folder) const;

  // A row deleted from the disk: it leaves its folder's listing, and its
  // figures leave those of every folder above it.
  void Remove(uint32_t row);
  bool Removed(uint32_t row) const { return FRemoved.count(row) != 0; }

 private:
  struct TSorted {
    TBrowseSort Sort = TBrowseSort::Size;
    bool Reverse = false;
    bool Apparent = false;
    std::vector<uint32_t> Rows;
  };
  // What deletions took from a folder and everything below it.
  struct TTaken {
    int64_t Size = 0, SizeOnDisk = 0, DuSize = 0, DuSizeOnDisk = 0, Items = 0;
  };
  void Sort(uint32_t folder, TSorted& sorted);
  const TTaken* Taken(uint32_t folder) const;

  const TScanDetails& FScan;
  const TFolderTotals& FTotals;
  const TPreviousSizes* FPrevious = nullptr;
  // Gone entries by the folder that held them, as indices into Gone().
  std::unordered_map<uint32_t, std::vector<uint32_t>> FGoneOf;
  std::unordered_map<uint32_t, TSorted> FSorted;  // by folder
  std::unordered_set<uint32_t> FRemoved;          // rows deleted
  std::vector<TTaken> FTaken;                     // by folder, once something is deleted
};
