#pragma once
// What the growth report shows, and the computations behind it: the change
// between scans, the growth rate by least squares, the days until the drive
// is full, and the groups that grew and shrank most since the scan before.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/deep_changes.h"
#include "scan/scan_details.h"
#include "scan/scan_tally.h"

constexpr size_t kGrowthRows = 20;

constexpr int kHistoryBands = 12;  // the band above 5,000 MB is not recorded

// The headline numbers of one scan, as the history keeps them.
struct TScanPoint {
  std::string Date;  // yyyymmddhhmmss
  int64_t Files = 0;
  int64_t Bytes = 0;
  int64_t Folders = 0;
  int64_t SizeOnDisk = -1;  // -1: not recorded (the system table has none)
  // Files, Bytes and SizeOnDisk are of the files alone. These are the scan
  // as du counts it (du -sb, du -sB1: the folders' own space too), from the
  // scan catalogue; -1 where it holds none (a scan stored by an earlier
  // version): the files' figures stand for them then (see ShownBytes).
  int64_t DuBytes = -1;
  int64_t DuSizeOnDisk = -1;
  // The start in seconds since 1970 (UTC), where the history records it (the
  // scan catalogue); local clock time steps back, UTC does not.
  std::optional<int64_t> Utc;
  // The catalogue says the scan's entries were removed (keep rules), or
  // never stored (a totals-only store): only its totals are history.
  bool DetailRemoved = false;
  bool HasSlots = false;    // the category slots and bands below are recorded
  std::array<TStatPair, kCategoryCount> Categories{};
  std::array<TStatPair, kHistoryBands> Bands{};
  // Filled when the series is put together: the change since the scan before.
  int64_t ChangeFiles = 0;
  int64_t ChangeBytes = 0;
};

// True for 14 decimal digits.
bool IsScanDate(std::string_view date);

// Whether a scan's figures as du counts them are known.
inline bool HasDuFigures(const TScanPoint& p) { return p.DuBytes >= 0 && p.DuSizeOnDisk >= 0; }
// The figures the report shows of a scan: du's where known, else the files'
// alone (the report marks them "files only"); -1 for a size on disk not recorded.
inline int64_t ShownBytes(const TScanPoint& p) { return HasDuFigures(p) ? p.DuBytes : p.Bytes; }
inline int64_t ShownSizeOnDisk(const TScanPoint& p) { return HasDuFigures(p) ? p.DuSizeOnDisk : p.SizeOnDisk; }

// A clock set ahead by years (a wrong BIOS clock, a restored virtual
// machine) dates its scan after the runs that follow. A scan that started
// more than this after a run's own start is in that run's future: it is no
// scan before, no window or forecast counts it, and no keep rule counts
// from it. The slack leaves a clock put right by a few minutes alone.
constexpr int64_t kClockAheadSlackSeconds = 3600;
// By the UTC starts.
bool StartedAfterRun(int64_t start_utc, int64_t run_utc);
// The last UTC start not after a run started at `run_utc`, for a store
// asked for those scans only.
int64_t LastStartOfRun(int64_t run_utc);
// By the local dates (yyyymmddhhmmss), with a day more of slack for the
// time zone.
bool LocalDateAfterRun(std::string_view date, std::string_view run_date);
// By the UTC starts where both have one, else by the local dates.
bool DatedAfterRun(const TScanPoint& scan, const TScanPoint& run);
// The warning's opening for the scans of something (`of`: "\"/data/\"")
// dated after the run, the first few of their local dates (yyyymmddhhmmss)
// named: "2 scans of \"/data/\" are dated after this run (2036-03-01
// 10:00:00, ...; a clock set ahead?)".
std::string ScansAfterRunText(const std::string& of, const std::vector<std::string>& dates);


// Days since 1 January 1970 of a date yyyymmddhhmmss (fractions for the time
// of day); nothing when it is no valid date.
std::optional<double> DayNumber(std::string_view date);

// Fills the change of each scan since the one stored before it (0 for the
// first): of du's figures where both scans have them, else of the files'. The series stays in store order: scan times are local clock time,
// which a daylight-saving fall-back hour or a clock set back turns back, so
// their text does not order scans.
void FinishSeries(std::vector<TScanPoint>& series);

// The day number of each scan in series order, never going back: a scan
// after another counts as no older than it, whatever its clock said. From
// the UTC starts when every scan has one, else from the local dates; a scan
// whose date cannot be read takes the day of the scan before it.
std::vector<double> SeriesDays(const std::vector<TScanPoint>& series);

// The scans whose time is earlier than that of the scan stored before them.
std::vector<size_t> BackwardSteps(const std::vector<TScanPoint>& series);

// The calendar date (yyyymmdd) `days` days after the scan date `date`;
// empty when `date` is no date or the result is past the year 9999.
std::string DateAfterDays(std::string_view date, double days);

// A rate needs a span: the first and the last scan of its window at least
// this many days apart. Scans seconds or hours apart measure noise, and a
// rate from them turns into a forecast of days, not years.
constexpr double kRateMinimumSpanDays = 1.0;

// The windows of the report, shortest first; 0 stands for all scans, and
// comes last.
constexpr std::array<double, 3> kRateWindows = {7, 30, 0};

// What a rate measures: the apparent size of the files, or their size on
// disk (sparse and compressed files make the apparent size lie about the
// space the drive loses).
enum class TRateMeasure { Bytes, SizeOnDisk };

struct TRate {
  bool Known = false;  // two scans or more whose window has the span
  double BytesPerDay = 0;
  int Scans = 0;          // scans in the window
  double SpanDays = 0;    // between the first and the last scan of the window
  double WindowDays = 0;  // the window asked for: the last so many days; 0 all scans
  TRateMeasure Measure = TRateMeasure::Bytes;
  // Of the files alone: a scan of the window has no figures as du counts
  // them (stored by an earlier version), so none of the window's are used,
  // lest the folders' own space count as growth.
  bool FilesOnly = false;
};
// The values a rate counts of scans `first` to the end of `series`, by
// index (those before `first` are 0): du's figures of `measure` when each
// of those scans has them, else the files' (`files_only` set).
std::vector<double> RateValues(const std::vector<TScanPoint>& series, size_t first, TRateMeasure measure,
                               bool& files_only);
// The least-squares slope of the measure over days (SeriesDays) for the
// scans of the last `window_days` before the newest, which is the last
// stored (all scans when `window_days` is 0). Known
// only when the window's scans span kRateMinimumSpanDays; otherwise the
// report says there is not enough history.
TRate GrowthRate(const std::vector<TScanPoint>& series, double window_days,
                 TRateMeasure measure = TRateMeasure::Bytes);

// The sums a least-squares rate is made of, over the scans of one window:
// days (x) and bytes (y). A database can add them up itself, so a report over
// many folders reads one row per folder and window instead of every scan.
struct TRateSums {
  int64_t Scans = 0;
  double X = 0, Y = 0, XX = 0, XY = 0;
  double FirstDay = 0, LastDay = 0;  // the window's oldest and newest scan
};
// The rate of those sums, by GrowthRate's rule (the span included).
TRate RateOfSums(const TRateSums& sums, double window_days, TRateMeasure measure);

// True when every scan of the series has its size on disk recorded.
bool HasSizeOnDisk(const std::vector<TScanPoint>& series);

struct TFullForecast {
  enum Kind { Unknown, NotGrowing, Days } State = Unknown;
  double DaysLeft = 0;
};
// Days until `free_bytes` are used up at `rate`: unknown without a rate or
// without the drive's figures (negative free bytes); not growing when the
// rate is 0 or less.
TFullForecast DaysUntilFull(const TRate& rate, int64_t free_bytes);

// The forecast of a series: the rate of ForecastRate (the last 30 days when
// their scans span a day, else all scans, weighed by time), from
// the size on disk when the whole series has it, and the days until
// `free_bytes` are used up at that rate. `Rate.WindowDays` names the window;
// `Rate.Known` false means there is not enough history for any window.
// The report, /prom, /check and the fleet report all forecast through this.
struct TGrowthForecast {
  TRate Rate;
  TFullForecast Full;
};
TGrowthForecast ForecastGrowth(const std::vector<TScanPoint>& series, int64_t free_bytes);

// The change of a value in per cent of the earlier value; nothing when the
// earlier value is 0.
std::optional<double> ChangePercent(int64_t before, int64_t after);

struct TGroupChange {
  std::string Name;
  TStatPair Before, After;
};
struct TGroupChanges {
  std::vector<TGroupChange> Grew;    // most bytes gained first
  std::vector<TGroupChange> Shrank;  // most bytes lost first
  size_t GrewTotal = 0, ShrankTotal = 0;  // before the lists were cut to their limit
};
// The groups of both totals compared; a group missing on one side counts as
// 0 there. A group whose bytes did not change is ranked by its files.
TGroupChanges CompareGroups(const TGroupTotals& before, const TGroupTotals& after,
                            size_t limit = kGrowthRows);

// Everything the growth report shows; the writers only read it.
struct TGrowthData {
  std::string ScanPath;
  std::string ScanDate;  // yyyymmddhhmmss of the current scan
  std::string Source;    // the history read: its file or table, and the store
  std::vector<std::string> Problems;  // history that could not be read
  std::vector<TScanPoint> Series;     // in store order; the current scan last
  // The earlier scans could not be read at all: whether there are any is not known.
  bool SeriesUnread = false;
  std::vector<size_t> ClockSteps;     // BackwardSteps of the series
  TRate Week, Month, All;  // of the apparent size
  int64_t FreeBytes = -1;
  int64_t DriveBytes = -1;  // the drive's size; -1 unknown
  std::string Drive;        // the drive or mount point the forecast is about
  bool KeepsHistory = true;  // the run stores its scan, so later reports have history
  TGrowthForecast Forecast;

  bool HasPrevious = false;  // the scan before was read in detail
  std::string PreviousDate;
  // Set when the scan compared with is not the one stored last before (the
  // scans between keep their totals only): which it is and how old.
  std::string PreviousNote;
  TGroupChanges Folders, Owners, Categories, Extensions;
  // The top-level folders are compared by the files' figures alone: the
  // scan before has no du's figures of them (stored by an earlier version).
  // Otherwise by du's, the folders' own space included.
  bool FoldersFilesOnly = true;
  std::vector<std::string> NewFolders, GoneFolders;
  std::vector<TFileMatcher::TGrown> Files;        // grew or new, most first
  std::vector<TFileMatcher::TGrown> ShrunkFiles;  // shrank or gone, most first
  size_t FilesTotal = 0, ShrunkFilesTotal = 0;    // before the lists were cut
  // The folders at any depth that grew and shrank most; filled by the run
  // from the scan before where it was read in detail (HasDeep).
  bool HasDeep = false;
  TDeepChanges Deep;
};

// Fills the comparison part of `data` from the tallies of the scan before
// and of the current one. Category names come from `category_names`.
void CompareScans(const TScanTally& before, const TScanTally& after,
                  const std::vector<std::string>& category_names, TGrowthData& data);
// Fills the series figures: changes, rates and the forecast.
void ComputeRates(TGrowthData& data);
