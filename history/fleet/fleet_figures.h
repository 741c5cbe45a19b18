#pragma once
// The scan catalogue's row (one per stored scan, every machine alike) and
// what the fleet report shows from it: per computer and scanned folder the
// latest scan, its age, the change over a week and a month, the growth rate
// and the day the drive is expected to be full; per computer totals, the
// fastest growers, and the fleet's size on disk over time. The database adds
// the figures up; the rules that turn them into rates and forecasts are the
// growth report's own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/growth/growth_figures.h"
#include "history/top_folder_figures.h"
#include "scan/scan_details.h"

// The schema names the catalogue stores.
constexpr const char* kSchemaClassic = "classic";
constexpr const char* kSchemaStructured = "structured";

struct TCatalogueEntry {
  std::string ScanId;  // unique across machines
  std::string Computer;
  std::string Folder;   // the scanned folder, delimiter at the end
  std::string PathKey;  // of the classic table names
  std::string Schema;   // kSchemaClassic or kSchemaStructured
  std::string DataTable;    // classic file table, or structured data table
  std::string FolderTable;  // classic only
  std::string SystemTable;  // structured only
  int64_t StartUtc = 0;     // seconds since 1970 (UTC)
  int64_t StartLocal = 0;   // yyyymmddhhmmss as the scan's tables name it
  int64_t DurationMs = 0;
  int64_t Files = 0;
  int64_t Folders = 0;
  int64_t Bytes = 0;
  int64_t SizeOnDisk = 0;
  int64_t FoldersNotRead = 0;
  int64_t DriveTotal = -1;  // -1: not known
  int64_t DriveFree = -1;
  std::string Version;
  // When the scan's detail (its tables or rows of entries) was removed, in
  // seconds since 1970 (UTC); 0 while it is kept. A scan stored as totals
  // only carries its own start.
  int64_t DetailRemoved = 0;
  // The file system the folder is on (its volume serial, else the device),
  // and its mount point or root; empty where not known (older rows).
  std::string DriveId;
  std::string MountPoint;
  // The computer's full host name, where Computer is the name it is known by.
  std::string HostName;
  // The scanned folder as du counts it (du -sb, du -sB1): the files and the
  // folders' own space, a file of several names once. -1 where not stored
  // (a scan of an older version, or catalogued from old tables): Bytes and
  // SizeOnDisk, of the files only, stand for it then.
  int64_t DuBytes = -1;
  int64_t DuSizeOnDisk = -1;
  // du's figures of its top-level folders, stored beside the row (see
  // history/top_folder_figures.h); not read back with the row.
  std::vector<TTopFolderFigure> TopFolders;
};

// The catalogue row of a scan just made; the tables and the scan identifier
// are the writer's to fill.
// `totals`, where given, fills its top-level folders' figures.
TCatalogueEntry CatalogueEntryOfScan(const TScanDetails& scan, const std::string& computer,
                                     int64_t drive_total, int64_t drive_free,
                                     const TFolderTotals* totals = nullptr);
// A new scan identifier: 32 random hexadecimal digits.
std::string NewScanId();

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kFleetDefaultStaleDays = 2;
constexpr size_t kFleetGrowers = 10;
// Rows of a long table on the page (worst first); the CSV keeps them all.
constexpr size_t kFleetDefaultTableRows = 200;
// Drives listed in the summary, soonest full first.
constexpr size_t kFleetFillsSoonest = 10;
// Beyond this a forecast says "beyond N years" rather than a date.
constexpr int kFleetForecastYears = 100;
// Days of history the fleet chart shows.
constexpr int kFleetChartDays = 365;

// One scan of a folder as a forecast reads it.
struct TFleetPoint {
  int64_t Utc = 0;
  int64_t SizeOnDisk = 0;     // of the files
  int64_t DuSizeOnDisk = -1;  // du's; -1: not stored (a scan of an earlier version)
};

// One computer and scanned folder, as the database hands it over.
struct TFleetFolder {
  std::string Computer;
  std::string Folder;
  int64_t LatestUtc = 0;
  int64_t LatestLocal = 0;
  int64_t SizeOnDisk = 0;
  int64_t Bytes = 0;
  int64_t Files = 0;
  int64_t FoldersNotRead = 0;
  int64_t DriveTotal = -1;
  int64_t DriveFree = -1;
  int64_t Scans = 0;
  // Size on disk of the newest scan at least 7 and 30 days before the latest.
  std::optional<int64_t> SizeWeekBefore, SizeMonthBefore;
  // du's figures of the latest scan and of those 7 and 30 days before; -1
  // or nothing where a scan has none (stored by an earlier version).
  // ComputeFleet puts du's figures in SizeOnDisk and Bytes where the
  // latest scan has them.
  int64_t DuSizeOnDisk = -1, DuBytes = -1;
  std::optional<int64_t> DuWeekBefore, DuMonthBefore;
  // Of size on disk over every scan; x: days relative to the latest scan.
  TRateSums Sums;
  std::string DriveId, MountPoint;  // of the latest scan; empty when not known
  int64_t FirstUtc = 0;             // the folder's first scan
  // The scans a forecast needs, oldest first: those of the forecast's
  // window before the latest scan and the one before them; every scan
  // when `SeriesWhole`.
  std::vector<TFleetPoint> Series;
  bool SeriesWhole = false;
  // UTC days with a scan, where the store counts them; with as many as
  // the days from the first scan to the latest, the folder was scanned
  // every day and the chart needs none of its scans.
  std::optional<int64_t> ScanDays;
  // Otherwise its last scan of each day of the chart (ChartDaysFrom on),
  // oldest first.
  std::vector<TFleetPoint> DayLasts;

  // Filled by ComputeFleet.
  // A figure of the row counts the files alone: its latest scan, or the one
  // a change or the rate's window goes back to, has no du's figures.
  bool FilesOnly = false;
  double AgeDays = 0;
  bool Stale = false;
  std::optional<int64_t> ChangeWeek, ChangeMonth;
  TRate Rate;  // the folder's own, by the forecast's window
  size_t Drive = 0;  // into TFleetData::Drives
  // Of its drive: the folders on one drive fill it together.
  TFullForecast Full;
  std::optional<int64_t> FullUtc;  // the expected day the drive is full
  bool FullPast = false;            // FullUtc lies before the report's time
  bool FullBeyond = false;          // growing, but full only beyond kFleetForecastYears
};

// The folders of a computer on one file system (a folder whose drive is not
// known is a drive of its own), forecast from the sum of their sizes.
struct TFleetDrive {
  std::string Computer;
  std::string DriveId;     // empty: not known
  std::string MountPoint;  // where known, else the folder
  std::vector<std::string> Folders;
  int64_t LatestUtc = 0;   // of the newest scan of its folders
  int64_t SizeOnDisk = 0;  // of its folders' latest scans
  int64_t DriveFree = -1, DriveTotal = -1;  // of the newest scan
  bool Stale = false;      // every folder stale
  TRate Rate;
  TFullForecast Full;
  std::optional<int64_t> FullUtc;
  bool FullPast = false, FullBeyond = false;
};

struct TFleetComputer {
  std::string Computer;
  int Folders = 0;
  int64_t LatestUtc = 0;
  bool Stale = false;  // every folder of it stale
  int64_t SizeOnDisk = 0;
  std::optional<int64_t> ChangeWeek, ChangeMonth;  // of the folders where known
  double BytesPerDay = 0;                   // of the folders with a rate
  std::optional<int64_t> FirstFullUtc;      // the earliest of its folders
};

struct TFleetDay {
  int64_t Day = 0;  // days since 1970 (UTC)
  int64_t SizeOnDisk = 0;  // each folder's last scan of the day, summed
  int64_t Folders = 0;     // folders scanned that day
  // Folders not scanned that day whose last scan is at most StaleDays days
  // older: their last size carried forward, and how many they are.
  int64_t Carried = 0;
  int64_t CarriedFolders = 0;
};

// The counts the page opens with.
struct TFleetSummary {
  int64_t Computers = 0, Folders = 0;
  int64_t StaleComputers = 0, StaleFolders = 0;
  int64_t Drives = 0;
  // Drives whose forecast date is to come within so many days, or past.
  int64_t FullWithin7 = 0, FullWithin30 = 0;
  int64_t FullPast = 0;
  int64_t FilesOnlyFolders = 0;  // folders with a figure of the files alone
};

struct TFleetData {
  std::string Source;  // the store read
  int64_t NowUtc = 0;
  int StaleDays = kFleetDefaultStaleDays;
  size_t TableRows = kFleetDefaultTableRows;  // rows of a long table the page shows
  int64_t CatalogueScans = 0;
  // The catalogue keeps du's figures (DuBytes, DuSizeOnDisk); without them
  // every figure is the files' alone.
  bool DuColumns = false;
  std::vector<TFleetFolder> Folders;  // what fills first and what went quiet first
  std::vector<TFleetComputer> Computers;
  std::vector<TFleetDrive> Drives;  // by computer and drive
  std::vector<size_t> Growers;  // into Folders: fastest first, at most kFleetGrowers
  // Into Drives: the forecasts that come first (past ones included), at
  // most kFleetFillsSoonest.
  std::vector<size_t> FillsSoonest;
  TFleetSummary Summary;
  std::vector<TFleetDay> Days;               // oldest first
  std::vector<std::string> Problems;
  std::vector<std::string> Warnings;  // figures that may mislead (two hosts under one name)
};

// The first day of the chart, and the day from which a folder's scans
// are needed to carry its size into the chart.
int64_t ChartFirstDay(int64_t now_utc);
int64_t ChartDaysFrom(int64_t now_utc, int stale_days);
// True when the folder needs no DayLasts: scanned every day from its first
// scan to its latest.
bool ScannedEveryDay(const TFleetFolder& folder);

// The points a drive's forecast reads: at each scan of one of `folders`
// (once every one of them has been scanned), the sum of each folder's
// latest size so far; of scans in one second, the larger size counts.
std::vector<TScanPoint> DriveSeries(const std::vector<const TFleetFolder*>& folders);

// Replaces a folder's Series by every scan of it (and sets SeriesWhole):
// asked for when the forecast's window has too short a span and the rule
// falls back on every scan.
using TWholeSeries = std::function<void(TFleetFolder&)>;

// Fills the derived figures, groups the folders into drives, sorts the
// folders and builds the totals and the growers. Call once, after Folders
// and NowUtc are set.
void ComputeFleet(TFleetData& data, const TWholeSeries& whole = nullptr);
