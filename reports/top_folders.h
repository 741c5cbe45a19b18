#pragma once
// The biggest folders of the scan at any depth, biggest first: size on disk,
// size, files and share of the scan, one aligned line each.
//
// A folder is left out when one of its own sub-folders holds 95 % or more of
// its size on disk (of its size, where nothing of it takes disk space): that
// sub-folder, or one further down, stands for it, so a chain of ancestors of
// one big folder takes one line, not twenty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/folder_totals.h"

constexpr size_t kTopFoldersDefault = 20;

// True when `folder` is left out by the rule above.
bool StandsForASubFolder(const TFolderTotals& totals, uint32_t folder);
// Folders indexes of the `count` biggest folders that the rule keeps:
// largest size on disk first, then largest size, then by path.
std::vector<uint32_t> BiggestFolders(const TScanDetails& scan, const TFolderTotals& totals, size_t count);

// The lines of the list, its heading first, without line ends.
std::vector<std::string> TopFoldersLines(const TScanDetails& scan, const TFolderTotals& totals, size_t count);

// Writes the list to `file_name`, or to standard output when it is empty.
void WriteTopFolders(const std::string& file_name, size_t count, const TFolderTotals& totals);
