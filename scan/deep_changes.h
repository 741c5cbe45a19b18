#pragma once
// The folders that grew or shrank most since the scan before, at any depth.
// A folder is left out when one of its own sub-folders holds 95 % or more
// of its change: that sub-folder, or one further down, stands for it, as
// the list of the biggest folders leaves out the ancestors of one big
// folder. A folder gone since lies in its nearest folder that is still there.
#include <cstddef>
#include <vector>

#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"
#include "scan/scan_tally.h"

// The folders at any depth that grew and shrank most.
struct TDeepChanges {
  std::vector<TFileMatcher::TGrown> Grew;    // most first; Before -1: the folder is new
  std::vector<TFileMatcher::TGrown> Shrank;  // most first
  size_t GrewTotal = 0, ShrankTotal = 0;     // before the lists were cut
};

// Sizes are du's (scan/folder_totals.h); at most `limit` of each.
TDeepChanges DeepestChanges(const TScanDetails& scan, const TFolderTotals& totals,
                            const TPreviousSizes& previous, size_t limit);
