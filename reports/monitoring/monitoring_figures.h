#pragma once
// The figures a monitoring system receives from one run, gathered once from
// the scan, the drive and (when read) the history, and shared by the
// Prometheus metrics and the plugin check.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/growth/growth_figures.h"
#include "scan/folder_totals.h"
#include "scan/scan_details.h"

struct TGroupFigure {
  std::string Name;
  int64_t Files = 0;
  int64_t Bytes = 0;
  bool Rest = false;  // the sum of the groups left out (kRestGroup)
};

// The name of the rest group. Categories have identifiers of lower-case
// letters and digits, and a folder or owner that takes this name is told
// apart by the metrics' " (2)": no group is ever mistaken for the rest.
constexpr const char* kRestGroup = "__other__";

// The fixed identifier of a category in the metrics, whatever the language
// of the run: the name of its list file in lower case ("programs", ...,
// "other" for files no list names, "custom1" to "custom10").
std::string CategoryIdentifier(int category);

// The file system the scanned folder lies on, named as the system's mount
// table names it; empty when unknown.
struct TDriveNames {
  std::string MountPoint, Device, FsType;
};

struct TMonitoringFigures {
  std::string Path;  // the scanned folder as the scan holds it
  std::string Computer;
  bool Measured = true;  // false: the run ended before the scan was done
  std::string RootUnread;  // why the scanned folder itself could not be read; empty when it was
  int64_t Bytes = 0;
  int64_t SizeOnDisk = 0;
  int64_t Files = 0;
  int64_t Folders = 0;
  int64_t UnreadFolders = 0;  // folders the walk could not read, wholly or in part
  double ScanSeconds = 0;
  int64_t ScanEndedUnix = 0;
  int64_t DriveBytes = -1;  // -1: the drive could not be queried
  int64_t DriveFree = -1;
  TDriveNames Drive;
  // Largest first, at most the top count, then "other" when groups were left out.
  std::vector<TGroupFigure> TopFolders, Categories, Owners;

  // From the history; unknown when it was not read or holds too little.
  bool HistoryRead = false;
  std::vector<std::string> HistoryProblems;
  std::optional<double> GrowthWeek, GrowthMonth;  // bytes per day, of the apparent size
  std::optional<double> Growth;  // bytes per day, the forecast's rate (ForecastGrowth)
  double ForecastWindowDays = 0;  // the window of that rate; 0 every scan
  TFullForecast Full;

  // Bytes wasted by duplicate files; known when /dupes ran.
  std::optional<int64_t> DuplicateWasted;

  // The history was read but spans less than the forecast needs: a normal
  // state for a new check, not a failure.
  bool HistoryShort() const { return HistoryRead && HistoryProblems.empty() && !Growth; }

  // Drive use in per cent; nothing when the drive is unknown.
  std::optional<double> UsedPercent() const;
};

// The groups largest first (by bytes, then files, then name); past `top`
// they are summed into one rest group.
std::vector<TGroupFigure> LargestGroups(std::vector<TGroupFigure> groups, size_t top);

// The figures of a scan (analysis done). `growth` is the history as read for
// this run, or null when none was read. Custom categories are shown only
// where `defined` says they have a list (or files of theirs were found).
// The scanned folder and its top-level folders have du's figures (see
// scan/folder_totals.h), those of `totals` when given.
TMonitoringFigures MonitoringFiguresOf(const TScanDetails& scan, int64_t drive_bytes,
                                       int64_t drive_free, const TDriveNames& drive,
                                       const std::string& computer,
                                       const std::array<bool, kCategoryCount>& defined, size_t top,
                                       const TGrowthData* growth, const TFolderTotals* totals = nullptr);
