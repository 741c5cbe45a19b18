/*
 * Lists the folders whose du size moved since the scan before, ordered by size of change, with
 * growth and shrinkage kept apart. A folder is skipped when a direct sub-folder carries 95 % of
 * its change in the same direction, so each change appears once, at the deepest folder that holds
 * it.
 */
#include "scan/deep_changes.h"

#include <algorithm>
#include <cstdint>

#include "util/text.h"

namespace {

int64_t Change(const TFolderTotals& totals, const TPreviousSizes& previous, uint32_t folder) {
  // An earlier size below 0 counts as 0, so a new folder's whole size counts as its growth.
  return totals[folder].SizeAsDu() - std::max<int64_t>(0, previous.Folder(folder));
}

// Whether a sub-folder of `folder` holds 95 % or more of its change, in the
// same direction.
bool HeldBelow(const TFolderTotals& totals, const TPreviousSizes& previous, uint32_t folder, int64_t change) {
  const TScanTree& tree = totals.Tree();
  for (size_t at = tree.First(folder); at < tree.End(folder); ++at) {
    const uint32_t sub = tree.FolderOfItem(tree.Item(at));
    if (sub == TScanTree::kNone) continue;
    // Example: a folder grew by 100. A sub-folder that grew by 96 gives 9600 >= 9500 and holds the
    // change; one that shrank by 96 does not.
    const int64_t part = Change(totals, previous, sub);
    // part >= 95 % of change, in integers; signs alike.
    if ((change > 0 ? part : -part) * 100 >= (change > 0 ? change : -change) * 95) return true;
  }
  return false;
}

}  // namespace

TDeepChanges DeepestChanges(const TScanDetails& scan, const TFolderTotals& totals,
                            const TPreviousSizes& previous, size_t limit) {
  std::vector<std::pair<int64_t, uint32_t>> grew, shrank;
  for (uint32_t folder = 0; folder < totals.size(); ++folder) {
    const int64_t change = Change(totals, previous, folder);
    if (change == 0 || HeldBelow(totals, previous, folder, change)) continue;
    (change > 0 ? grew : shrank).emplace_back(change > 0 ? change : -change, folder);
  }
  auto list = [&](std::vector<std::pair<int64_t, uint32_t>>& found, std::vector<TFileMatcher::TGrown>& out) {
    auto more = [&](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first > b.first;
      // Equal changes fall back to path order, so the lists come out the same on every run.
      return scan.Folders.PathLess(a.second, b.second);
    };
    const size_t n = std::min(limit, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end(), more);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t folder = found[i].second;
      out.push_back({ValidUtf8(scan.Folders.Path(folder)), previous.Folder(folder), totals[folder].SizeAsDu()});
    }
    // This count, taken before the cut, becomes GrewTotal or ShrankTotal.
    return found.size();
  };
  TDeepChanges changes;
  changes.GrewTotal = list(grew, changes.Grew);
  changes.ShrankTotal = list(shrank, changes.Shrank);
  return changes;
}
