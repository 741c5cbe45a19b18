#pragma once
// What the three forms of the fleet report share: their column titles and
// the texts of times, ages, changes, rates and forecasts. Each form escapes
// the texts in its own way.
#include <cstdint>
#include <optional>
#include <string>

#include "reports/report_file.h"
#include "history/fleet/fleet_figures.h"

// "yyyy-mm-dd" of a day number (days since 1970, UTC).
std::string FleetDayText(int64_t day);
// "yyyy-mm-dd hh:mm" UTC of seconds since 1970.
std::string FleetUtcText(int64_t seconds);
// The scan's own local time "yyyy-mm-dd hh:mm:ss" from yyyymmddhhmmss.
std::string FleetLocalText(int64_t local);
// "3.2 days", with " (stale)" when stale.
std::string FleetAgeText(const TFleetFolder& folder);
// "+1.50MB", "-512 bytes", "0", or "-" when unknown.
std::string FleetChangeText(const std::optional<int64_t>& bytes);
// "+1.50MB per day (30 days)", "not enough history".
std::string FleetRateText(const TRate& rate);
inline std::string FleetRateText(const TFleetFolder& folder) { return FleetRateText(folder.Rate); }
// The expected day the drive is full; "past (yyyy-mm-dd)" when that day lies
// before `now_utc`, so it never reads as a day to come.
std::string FleetFullDayText(int64_t full_utc, int64_t now_utc);
// The expected day, "beyond 100 years", "not growing" or "unknown".
std::string FleetFullText(const TFleetFolder& folder, int64_t now_utc);
std::string FleetFullText(const TFleetDrive& drive, int64_t now_utc);
std::string FleetSizeText(int64_t bytes);  // "-" for a negative (unknown) size
// What the "files only" mark of a folder means, and how many carry it.
std::string FleetFilesOnlyText(const TFleetData& data);

void WriteFleetText(TReportFile& file, const TFleetData& data);
void WriteFleetCsv(TReportFile& file, const TFleetData& data);
// `file_name` places the chart images in the "data" folder beside the page.
void WriteFleetHtml(TReportFile& file, const TFleetData& data);
