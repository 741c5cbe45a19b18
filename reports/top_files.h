#pragma once
// The biggest files of the scan at any depth, biggest first: size on disk,
// size, modification time and path, on the console or in a file whose
// name gives its form (text, CSV or an HTML page).
#include <cstddef>
#include <string>
#include <vector>

#include "scan/folder_totals.h"
#include "scan/scan_details.h"

constexpr size_t kTopFilesDefault = 20;

// The text form's lines, its heading first, without line ends. With
// `totals`, a file of several names is listed once, where du's pass meets
// it first (scan/folder_totals.h); without, every name.
std::vector<std::string> TopFilesLines(const TScanDetails& scan, size_t count,
                                       const TFolderTotals* totals = nullptr);

// Writes the list to `file_name`, or to standard output when it is empty.
void WriteTopFiles(const std::string& file_name, size_t count, const TFolderTotals& totals);
