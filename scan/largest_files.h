#pragma once
// The largest files of a scan at any depth, for the lists that name them.
#include <cstddef>
#include <vector>

#include "scan/scan_details.h"

// The `count` largest files of the scan (every name of a file with several
// names, as each name is listed): largest size first, then largest size on
// disk, then by path. Folders are not files.
std::vector<const TFileObject*> LargestFiles(const TScanDetails& scan, size_t count);
