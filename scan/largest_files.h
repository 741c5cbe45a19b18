#pragma once
// The largest files of a scan at any depth, for the lists that name them.
#include <cstddef>
#include <functional>
#include <vector>

#include "scan/scan_details.h"

// The `count` largest files of the scan: largest size first, then largest
// size on disk, then by path. Folders are not files. `listed` (by index into
// Files) leaves out the names it says no to: a file of several names is
// listed once, as du -a lists it, under the name TFolderTotals::Counts keeps.
std::vector<const TFileObject*> LargestFiles(const TScanDetails& scan, size_t count,
                                             const std::function<bool(size_t)>& listed = nullptr);
