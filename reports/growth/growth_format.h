#pragma once
// What the three forms of the growth report share: the comparison tables in
// their order, and the texts of dates, changes, rates and the forecast. Each
// form escapes these texts in its own way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/growth/growth_figures.h"
#include "reports/report_file.h"

struct TGrowthTable {
  const char* Key;  // the section name in the CSV form
  int Title;        // language text
  const std::vector<TGroupChange>* Rows;
  size_t Total;  // rows before the list was cut
  bool FilesOnly = false;  // of the files' figures, where du's were asked for
};
// The table's title, " (files only)" after it where that holds.
std::string GrowthTableTitle(const TGrowthTable& table);
// The eight tables of groups that grew and shrank most, in report order.
std::vector<TGrowthTable> GrowthTables(const TGrowthData& data);

// The scans the page and the text form list: the latest so many.
constexpr size_t kGrowthShownScans = 60;

// A date yyyymmdd: ISO (yyyy-mm-dd) unless the preferences hold a date format.
std::string GrowthDayText(const std::string& yyyymmdd);
// A scan date yyyymmddhhmmss as GrowthDayText with its time.
std::string GrowthDateText(const std::string& date);
// The date the drive is expected to be full with the days until then, "not
// growing", or why it is not known.
std::string FullDateText(const TGrowthData& data);
// The drive or mount point with its free and total size now.
std::string DriveText(const TGrowthData& data);
// "and 37 more" when a table shows `shown` of `total` rows; else empty.
std::string MoreRowsText(size_t shown, size_t total);
// What the reader must know before the figures: no history kept, the clock's
// backward steps, the history that could not be read.
std::vector<std::string> NoticeTexts(const TGrowthData& data);
// Why there is no comparison with the scan before: none exists, or it is
// not known (the history could not be read; the notices say why).
std::string NoPreviousText(const TGrowthData& data);
// How many scans the lists show (the latest), and the line that says so.
size_t ShownScans(const TGrowthData& data);
std::string LatestScansText(const TGrowthData& data);
// A size change with its sign ("+1.50MB", "-512 bytes", "0").
std::string SignedSize(int64_t bytes);
std::string SignedCount(int64_t count);
// "+12.50%", or the "new" text when there is no earlier value.
std::string PercentText(std::optional<double> percent);
// "+1.50MB per day (3 scans)", or "not enough history: ...".
std::string RateText(const TRate& rate);
// The rate the forecast uses, naming the size it measures ("..., Size on disk").
std::string ForecastRateText(const TRate& rate);
// The window of a rate: "Last 7 days", "Last 30 days", "All scans".
std::string WindowText(const TRate& rate);
// What a forecast was made from: "All scans (3 scans, over 40 days), Size on
// disk", or "not enough history: ...".
std::string ForecastBasisText(const TRate& rate);
// The days until the drive is full, "not growing" or "unknown".
std::string ForecastText(const TFullForecast& forecast);
// The change of a file's size; a new file grew by its size, a gone one lost it.
int64_t FileChange(const TFileMatcher::TGrown& file);
// A group or file name as reports show it: the privacy mask applied, "(none)"
// for an empty name.
std::string GroupLabel(const std::string& name);

void WriteGrowthText(TReportFile& file, const TGrowthData& data);
void WriteGrowthCsv(TReportFile& file, const TGrowthData& data);
// The chart images go among the page's own (TReportFile::ChartImages).
void WriteGrowthHtml(TReportFile& file, const TGrowthData& data);
