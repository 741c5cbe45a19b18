#pragma once
// The duplicates report: the wasted space of the scanned tree (the size on
// disk of every copy but one), where it lies by top-level folder and by
// category, and every group of copies with all its paths, most wasted first.
// The file name's extension picks the form as for the growth report: ".htm"
// or ".html" an HTML page, ".csv" CSV, any other text.
#include <array>
#include <string>
#include <vector>

#include "scan/duplicates/duplicate_finder.h"

struct TDuplicatesReport {
  const TScanDetails* Scan = nullptr;
  const TDuplicateFigures* Figures = nullptr;
  std::array<std::string, kCategoryCount> CategoryNames;
};

// Writes the report; failures are reported like those of the other reports.
void WriteDuplicatesReport(const std::string& file_name, const TDuplicatesReport& report);
// What finding them read: files' edges, whole files, bytes, and the hashes
// the cache held (the log and the reports show it).
std::string ReadingText(const TDuplicateFigures& f);
// The console summary: the wasted total, the share by folder and category,
// and the `groups` most wasteful groups with their paths.
std::vector<std::string> DuplicatesSummaryLines(const TDuplicatesReport& report, size_t groups);
