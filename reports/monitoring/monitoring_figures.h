#pragma once
// The figures a monitoring system receives from one run, gathered once from
// the scan, the drive and (when read) the history, and shared by the
// Prometheus metrics and the plugin check.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/growth_figures.h"
#include "scan/scan_details.h"

struct TGroupFigure {
  std::string Name;
  int64_t Files = 0;
  int64_t Bytes = 0;
  bool Rest = false;  // the sum of the groups left out ("other")
};

struct TMonitoringFigures {
  std::string Path;  // the scanned folder as the scan holds it
  std::string Computer;
  int64_t Bytes = 0;
  int64_t SizeOnDisk = 0;
  int64_t Files = 0;
  int64_t Folders = 0;
  int64_t UnreadFolders = 0;  // folders the walk could not read, wholly or in part
  double ScanSeconds = 0;
  int64_t ScanEndedUnix = 0;
  int64_t DriveBytes = -1;  // -1: the drive could not be queried
  int64_t DriveFree = -1;
  // Largest first, at most the top count, then "other" when groups were left out.
  std::vector<TGroupFigure> TopFolders, Categories, Owners;

  // From the history; unknown when it was not read or holds too little.
  bool HistoryRead = false;
  std::vector<std::string> HistoryProblems;
  std::optional<double> GrowthWeek, GrowthMonth;  // bytes per day, of the apparent size
  std::optional<double> Growth;  // bytes per day, the forecast's rate (ForecastGrowth)
  TFullForecast Full;

  // Bytes wasted by duplicate files; known when /dupes ran.
  std::optional<int64_t> DuplicateWasted;

  // Drive use in per cent; nothing when the drive is unknown.
  std::optional<double> UsedPercent() const;
};

// The groups largest first (by bytes, then files, then name); past `top`
// they are summed into one "other" group.
std::vector<TGroupFigure> LargestGroups(std::vector<TGroupFigure> groups, size_t top);

// The figures of a scan (analysis done). `growth` is the history as read for
// this run, or null when none was read.
TMonitoringFigures MonitoringFiguresOf(const TScanDetails& scan, int64_t drive_bytes,
                                       int64_t drive_free, const std::string& computer,
                                       const std::array<std::string, kCategoryCount>& category_names,
                                       size_t top, const TGrowthData* growth);
