#pragma once
// The growth report: what grew since the scan before, how fast the folder
// grows, and when the drive will be full. The file name's extension picks the
// form: ".htm" or ".html" an HTML page with chart images, ".csv" CSV, any
// other text.
#include <cstddef>
#include <string>
#include <vector>

#include "history/growth/growth_figures.h"

enum class TGrowthFormat { Text, Csv, Html };
TGrowthFormat GrowthFormatOf(const std::string& file_name);

// Writes the report; failures are reported on the console like those of the
// other reports, and the run goes on.
void WriteGrowthReport(const std::string& file_name, const TGrowthData& data);

// The console's lines of the folders at any depth that grew and shrank most
// (the report's first `count` of each), as the biggest folders are listed;
// none when the scan before was not read in detail.
std::vector<std::string> DeepChangeLines(const TGrowthData& data, size_t count);
