#pragma once
// What the forms of the duplicates report share.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reports/duplicates/duplicates_report.h"
#include "reports/report_file.h"

// A path as reports show it (masked where privacy asks), bytes as they are.
std::string DuplicatePath(const TDuplicatesReport& r, size_t entry);
// The top-level folders and categories that hold wasted space, most first.
std::vector<std::pair<std::string, int64_t>> WastedByFolder(const TDuplicatesReport& r);
std::vector<std::pair<std::string, int64_t>> WastedByCategory(const TDuplicatesReport& r);
// "compared by content hashes (128-bit XXH3)" or "... and byte by byte".
std::string ComparisonText(const TDuplicateFigures& f);


void WriteDuplicatesText(TReportFile& f, const TDuplicatesReport& r);
void WriteDuplicatesCsv(TReportFile& f, const TDuplicatesReport& r);
void WriteDuplicatesHtml(TReportFile& f, const TDuplicatesReport& r);
