#pragma once
// What the three forms of the growth report share: the comparison tables in
// their order, and the texts of dates, changes, rates and the forecast. Each
// form escapes these texts in its own way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/growth_figures.h"
#include "reports/report_file.h"

struct TGrowthTable {
  const char* Key;  // the section name in the CSV form
  int Title;        // language text
  const std::vector<TGroupChange>* Rows;
};
// The eight tables of groups that grew and shrank most, in report order.
std::vector<TGrowthTable> GrowthTables(const TGrowthData& data);

// A scan date yyyymmddhhmmss in the date format of the settings with its time.
std::string GrowthDateText(const std::string& date);
// A size change with its sign ("+1.50MB", "-512 bytes", "0").
std::string SignedSize(int64_t bytes);
std::string SignedCount(int64_t count);
// "+12.50%", or the "new" text when there is no earlier value.
std::string PercentText(std::optional<double> percent);
// "+1.50MB per day (3 scans)", or "not enough history: ...".
std::string RateText(const TRate& rate);
// The window of a rate: "Last 7 days", "Last 30 days", "All scans".
std::string WindowText(const TRate& rate);
// What a forecast was made from: "All scans (3 scans, over 40 days), Size on
// disk", or "not enough history: ...".
std::string ForecastBasisText(const TRate& rate);
// The days until the drive is full, "not growing" or "unknown".
std::string ForecastText(const TFullForecast& forecast);
// A group or file name as reports show it: the privacy mask applied, "(none)"
// for an empty name.
std::string GroupLabel(const std::string& name);

void WriteGrowthText(TReportFile& file, const TGrowthData& data);
void WriteGrowthCsv(TReportFile& file, const TGrowthData& data);
// The chart images go among the page's own (TReportFile::ChartImages).
void WriteGrowthHtml(TReportFile& file, const TGrowthData& data);
