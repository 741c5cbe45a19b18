#include "history/growth/growth_history.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "history/table_names.h"
#include "history/folder_history.h"
#include "history/odbc_connection.h"
#include "history/growth/previous_scan.h"
#include "history/growth/scan_series.h"
#include "history/sqlite_connection.h"
#include "history/structured_writer.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"

namespace {

// The store the run used, opened for reading: the ODBC data source, or the
// history database when it exists (it is never created here).
class THistoryStore {
 public:
  explicit THistoryStore(const TGrowthRequest& request) {
    if (request.UseOdbc) {
      FOdbc = std::make_unique<TOdbcConnection>();
      FOdbc->Connect(request.OdbcConnection);
    } else if (platform::FileExists(request.HistoryDatabase) ||
               platform::DirectoryExists(request.HistoryDatabase)) {
      // Anything but a database file there fails with its cause.
      FSqlite = std::make_unique<TSqliteConnection>(request.HistoryDatabase);
    }
  }
  bool Open() const { return FOdbc || FSqlite; }
  TDbConnection& Db() {
    if (FOdbc) return *FOdbc;
    return *FSqlite;
  }
  // The longest table name the store takes (0: no limit), as the writer
  // shortened the names of the tables it made there.
  size_t MaxTableNameLength() { return FOdbc ? FOdbc->MaxTableNameLength() : 0; }
  std::optional<std::string> FindTable(const std::string& name) {
    if (FOdbc) return FOdbc->FindTable(name);
    if (FSqlite) return FSqlite->FindTable(name);
    return std::nullopt;
  }

 private:
  std::unique_ptr<TOdbcConnection> FOdbc;
  std::unique_ptr<TSqliteConnection> FSqlite;
};

std::string SystemTableName(const TGrowthRequest& request) {
  return request.SystemTable.empty() ? TTarveloStructured::kDefaultSystemTable
                                     : request.SystemTable;
}

std::string FolderHistoryFile(const TGrowthRequest& r) {
  return FolderHistoryFileName(r.UsersPath, r.Computer, r.Scan->ScanPath);
}

TScanPoint CurrentPoint(const TScanDetails& scan) {
  TScanPoint p;
  p.Date = scan.ScanDateInt;
  p.Files = scan.FileCount;
  p.Bytes = scan.TotalSize;
  p.Folders = scan.FolderCount;
  p.SizeOnDisk = scan.TotalSizeOD;
  p.HasSlots = true;
  p.Categories = scan.ExtensionSpread;
  for (int b = 0; b < kHistoryBands; ++b) p.Bands[b] = scan.Magnitude[b];
  return p;
}

// The series from the history in store order, without the current scan
// (whose record the database step may have written already: the last record
// of its date), then the current scan from memory, always last. Records that
// cannot be read are named in `problems`. `store` may be missing: the
// folder-history file is read all the same.
std::vector<TScanPoint> ReadSeries(const TGrowthRequest& r, THistoryStore* store,
                                   std::vector<std::string>& problems) {
  std::vector<TScanPoint> series;
  if (!r.Structured) {
    const std::string file = FolderHistoryFile(r);
    TFolderHistory history = ReadFolderHistory(file);
    for (const std::string& p : history.Problems) problems.push_back(file + ": " + p);
    series = std::move(history.Points);
  } else if (store && store->Open()) {
    if (auto table = store->FindTable(SystemTableName(r)))
      series = ReadSystemTableSeries(store->Db(), *table, r.Scan->ScanPath);
  }
  for (auto p = series.rbegin(); p != series.rend(); ++p)
    if (p->Date == r.Scan->ScanDateInt) {
      series.erase(std::next(p).base());
      break;
    }
  series.push_back(CurrentPoint(*r.Scan));
  FinishSeries(series);
  return series;
}

// Reads the scan stored last before the current one that the store still
// holds, entry by entry, and the columns its table has into `layout`; its
// date, or empty when none is found. Store order decides, not the time text:
// a clock set back must not make an older scan the one compared with.
std::string ReadPrevious(const TGrowthRequest& r, const std::vector<TScanPoint>& series,
                         THistoryStore& store, const TEntryVisitor& visit, TEntryLayout& layout) {
  const std::string system_table = r.Structured ? store.FindTable(SystemTableName(r)).value_or("")
                                                : std::string();
  // The last point is the current scan.
  for (size_t i = series.size() - 1; i-- > 0;) {
    const TScanPoint* p = &series[i];
    if (!r.Structured) {
      auto table = store.FindTable(
          ClassicFileTableName(r.Scan->ScanPath, p->Date, r.Computer, store.MaxTableNameLength()));
      if (!table) continue;
      layout = ReadClassicEntries(store.Db(), *table, visit);
      return p->Date;
    }
    if (system_table.empty()) return "";
    const std::string data_table =
        SystemTableDataTable(store.Db(), system_table, r.Scan->ScanPath, p->Date);
    if (data_table.empty()) continue;
    auto table = store.FindTable(data_table);
    if (!table) continue;
    layout = ReadStructuredEntries(store.Db(), *table, p->Date, visit);
    return p->Date;
  }
  return "";
}

std::string Seconds(double seconds) {
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f", seconds);
  return figure;
}

std::vector<std::string> DatesOf(const std::vector<TScanPoint>& series) {
  std::vector<std::string> dates;
  for (const TScanPoint& p : series) dates.push_back(p.Date);
  return dates;
}

}  // namespace

// The scan before, tallied and matched against the current scan.
struct TScanComparison {
  TScanComparison(const TScanDetails& scan, bool ignore_case)
      : Before(scan.ScanPath), Matcher(scan, ignore_case) {}
  TScanTally Before;
  TFileMatcher Matcher;
  TEntryLayout Layout;
  std::string Date;  // of the scan before; empty when the store holds none
  std::vector<std::string> SeriesDates;  // of the series it was chosen from
};

namespace {

std::unique_ptr<TScanComparison> CompareWithPrevious(const TGrowthRequest& r,
                                                     const std::vector<TScanPoint>& series,
                                                     THistoryStore& store) {
  auto c = std::make_unique<TScanComparison>(*r.Scan, r.IgnoreCase);
  c->Date = ReadPrevious(
      r, series, store,
      [&](const TTallyEntry& e) {
        c->Before.Add(e);
        c->Matcher.Match(e);
      },
      c->Layout);
  c->SeriesDates = DatesOf(series);
  return c;
}

void NoteProblem(TGrowthData& data, const std::string& what, const std::exception& e) {
  const std::string text = what + ": " + ErrorTypeName(e) + " / " + e.what();
  data.Problems.push_back(text);
  ReportError("growth report: " + text);
}

}  // namespace

TGrowthAhead::TGrowthAhead(const TGrowthRequest& request) : FRequest(request) {
  try {
    FResult = std::async(std::launch::async, [this]() -> std::unique_ptr<TScanComparison> {
      const auto start = std::chrono::steady_clock::now();
      struct TClock {
        std::chrono::steady_clock::time_point Start;
        double& Seconds;
        ~TClock() { Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); }
      } clock{start, FSeconds};
      THistoryStore store(FRequest);
      if (!store.Open()) return nullptr;
      std::vector<std::string> unread;  // LoadGrowth names them
      return CompareWithPrevious(FRequest, ReadSeries(FRequest, &store, unread), store);
    });
  } catch (const std::exception&) {
    // No thread to be had: LoadGrowth reads the scan before itself.
  }
}

TGrowthAhead::~TGrowthAhead() {
  if (FResult.valid()) FResult.wait();
}

std::unique_ptr<TScanComparison> TGrowthAhead::Take(const std::vector<std::string>& series_dates) {
  if (!FResult.valid()) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TScanComparison> c;
  try {
    c = FResult.get();
  } catch (const std::exception&) {
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!c || c->SeriesDates != series_dates) return nullptr;
  LogInfo("Growth report: the scan before was read beside the other reports in " + Seconds(FSeconds) +
          " s, waited for " + Seconds(waited) + " s");
  return c;
}

TGrowthData LoadGrowth(const TGrowthRequest& r, TGrowthAhead* ahead) {
  TGrowthData data;
  data.ScanPath = r.Scan->ScanPath;
  data.ScanDate = r.Scan->ScanDateInt;
  data.FreeBytes = r.FreeBytes;
  data.DriveBytes = r.DriveBytes;
  data.Drive = r.Drive;
  data.KeepsHistory = r.KeepsHistory;
  // The folder-history file's name is a digest of the path: the folder is
  // named by the report itself, so the source says only what kind it is.
  data.Source = (r.Structured ? "system table \"" + SystemTableName(r) + "\""
                              : std::string("folder-history file")) +
                ", " + (r.UseOdbc ? std::string("ODBC") : r.HistoryDatabase);

  std::unique_ptr<THistoryStore> store;
  // The classic series is the folder-history file: the store is opened only
  // to compare with the scan before, and not at all after a failed database step.
  const bool needs_store = r.Structured || r.CompareWithPrevious;
  if (!r.StoreProblem.empty()) {
    data.Problems.push_back(r.StoreProblem);
  } else {
    try {
      if (needs_store) store = std::make_unique<THistoryStore>(r);
    } catch (const std::exception& e) {
      NoteProblem(data,
                  r.UseOdbc ? "cannot connect to the ODBC data source" : "cannot open the history database",
                  e);
    }
  }
  try {
    std::vector<std::string> unread;
    data.Series = ReadSeries(r, store.get(), unread);
    for (const std::string& p : unread) LogError("Growth report: " + p);
    if (!unread.empty())
      ReportError("growth report: " + std::to_string(unread.size()) +
                  (unread.size() == 1 ? " part" : " parts") +
                  " of the history cannot be read and are left out, the first: " + unread.front());
    data.Problems.insert(data.Problems.end(), unread.begin(), unread.end());
  } catch (const std::exception& e) {
    NoteProblem(data, "cannot read the series of scans", e);
    data.Series = {CurrentPoint(*r.Scan)};
  }
  ComputeRates(data);

  if (!r.CompareWithPrevious || !store || !store->Open()) return data;
  try {
    std::unique_ptr<TScanComparison> c = ahead ? ahead->Take(DatesOf(data.Series)) : nullptr;
    if (!c) c = CompareWithPrevious(r, data.Series, *store);
    const std::string& date = c->Date;
    const TEntryLayout& layout = c->Layout;
    TScanTally& before = c->Before;
    TFileMatcher& matcher = c->Matcher;
    if (date.empty()) return data;
    data.HasPrevious = true;
    data.PreviousDate = date;
    CompareScans(before, TallyOfScan(*r.Scan), r.CategoryNames, data);
    // An older table without a column: what it lacks is not compared.
    if (!layout.Owner) {
      data.Owners = {};
      data.Problems.push_back("the scan before has no Owner column: owners are not compared");
    }
    if (!layout.Category) {
      data.Categories = {};
      data.Problems.push_back("the scan before has no Category column: categories are not compared");
    }
    data.Files = matcher.MostGrown(kGrowthRows);
    data.ShrunkFiles = matcher.MostShrunk(kGrowthRows);
    data.FilesTotal = matcher.GrownCount();
    data.ShrunkFilesTotal = matcher.ShrunkCount();
  } catch (const std::exception& e) {
    NoteProblem(data, "cannot read the scan before", e);
  }
  return data;
}

std::string ReadScanBefore(const TGrowthRequest& r, const TEntryVisitor& visit) {
  THistoryStore store(r);
  if (!store.Open()) return "";
  std::vector<std::string> unread;  // the series only orders the scans here
  TEntryLayout layout;
  return ReadPrevious(r, ReadSeries(r, &store, unread), store, visit, layout);
}

std::vector<std::string> DescribeGrowthSources(const TGrowthRequest& r) {
  const std::string store = r.UseOdbc ? "ODBC data source" : "SQLite database " + r.HistoryDatabase;
  if (r.Structured)
    return {"series: system table \"" + SystemTableName(r) + "\" in " + store,
            "scan before: its rows of the data table in " + store};
  return {"series: folder-history file " + FolderHistoryFile(r),
          "scan before: its file table in " + store};
}
