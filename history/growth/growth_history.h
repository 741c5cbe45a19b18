#pragma once
// Gathers what the growth report shows from the history a run keeps: the
// series of scans of the scanned folder and, in detail, the scan before the
// current one, compared with the current scan in memory.
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "history/growth/previous_scan.h"
#include "history/growth/growth_figures.h"
#include "history/server_store.h"
#include "scan/folder_totals.h"
#include "scan/scan_details.h"

struct TGrowthRequest {
  const TScanDetails* Scan = nullptr;
  std::vector<std::string> CategoryNames;  // categories 0..19
  std::string UsersPath;                   // the data folder
  std::string Computer;
  bool Structured = false;
  std::string SystemTable;  // structured schema; empty: the default
  bool UseServer = false;        // the central store of Server, not the history database
  TServerChoice Server;
  std::string HistoryDatabase;  // the SQLite file read without a central store
  int64_t FreeBytes = -1;       // free bytes of the scanned drive; -1 unknown
  // False: the series and its rates only, without reading the scan before
  // in detail (what the metrics and the plugin check need).
  bool CompareWithPrevious = true;
  // True: the series only as far back as the rates of the last 7 and 30
  // days and the forecast reach (what the metrics and the plugin check
  // show), read from the end of the folder-history file; the rate of all
  // scans is then not known. A forecast that needs every scan reads them all.
  bool RecentSeries = false;
  int64_t DriveBytes = -1;      // size of the scanned drive; -1 unknown
  std::string Drive;            // the drive or mount point of the scanned folder
  bool IgnoreCase = false;      // the file system ignores letter case in paths
  bool KeepsHistory = true;     // this run stores its scan (/sqlite, /odbc)
  // The run's folder figures (scan/folder_totals.h), for the top-level
  // folders' comparison; null: summed here when needed.
  const TFolderTotals* FolderTotals = nullptr;
  // Why the store cannot be used this run (the database step failed); empty
  // when it can. Then only the folder-history file is read.
  std::string StoreProblem;
};

struct TScanComparison;

// The scan before, read and compared with the current scan on a thread of
// its own, started as soon as the scan is stored, so that the run's other
// reports are written meanwhile: reading a million earlier rows is most of
// a growth report's time. Nothing is reported from that thread; whatever
// fails there, LoadGrowth reads again itself and names the failure as it
// always does.
class TGrowthAhead {
 public:
  explicit TGrowthAhead(const TGrowthRequest& request);
  ~TGrowthAhead();  // waits for the thread
  TGrowthAhead(const TGrowthAhead&) = delete;
  TGrowthAhead& operator=(const TGrowthAhead&) = delete;
  // The comparison with the series it was made from; null when the thread
  // failed. Once only.
  std::unique_ptr<TScanComparison> Take();

 private:
  TGrowthRequest FRequest;
  double FSeconds = 0;  // the thread's time, for the log
  std::future<std::unique_ptr<TScanComparison>> FResult;
};

// Never fails for lack of history: without an earlier scan the data holds the
// current scan alone. History that exists but cannot be read is named in
// Problems (and logged); the rest is still filled. `ahead`: the scan before,
// read already for this request, if any.
TGrowthData LoadGrowth(const TGrowthRequest& request, TGrowthAhead* ahead = nullptr);

// The scan before the current one, entry by entry, from the same history
// the growth report reads; its date (yyyymmddhhmmss), or empty when the
// history holds none. Throws when the history cannot be read.
std::string ReadScanBefore(const TGrowthRequest& request, const TEntryVisitor& visit);

// The scans of the folder the history holds (r.Scan names the folder; its
// own date is left out when stored), in the order the growth report puts
// them: oldest first. Throws when the history cannot be read.
std::vector<TScanPoint> StoredScans(const TGrowthRequest& request);
// Scan `at` of StoredScans, entry by entry; its date, or empty when its
// detail is not kept (the keep rules removed it, or only its totals were
// stored).
std::string ReadStoredScan(const TGrowthRequest& request, const std::vector<TScanPoint>& series, size_t at,
                           const TEntryVisitor& visit);
// The last scan before scan `at` whose detail is kept, as ReadScanBefore
// finds the one before a run's scan; its date, or empty for none.
std::string ReadStoredScanBefore(const TGrowthRequest& request, const std::vector<TScanPoint>& series, size_t at,
                                 const TEntryVisitor& visit);

// Where the series and the scan before are read from, one line each.
std::vector<std::string> DescribeGrowthSources(const TGrowthRequest& request);
