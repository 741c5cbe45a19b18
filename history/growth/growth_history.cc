#include "history/growth/growth_history.h"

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

// The series from the history, without the current scan (whose record the
// database step may have written already), then the current scan from memory.
// `store` may be missing: the folder-history file is read all the same.
std::vector<TScanPoint> ReadSeries(const TGrowthRequest& r, THistoryStore* store) {
  std::vector<TScanPoint> series;
  if (!r.Structured) {
    series = ReadFolderHistory(FolderHistoryFile(r));
  } else if (store && store->Open()) {
    if (auto table = store->FindTable(SystemTableName(r)))
      series = ReadSystemTableSeries(store->Db(), *table, r.Scan->ScanPath);
  }
  std::erase_if(series, [&](const TScanPoint& p) { return p.Date == r.Scan->ScanDateInt; });
  series.push_back(CurrentPoint(*r.Scan));
  FinishSeries(series);
  return series;
}

// Reads the newest scan before the current one that the store still holds,
// entry by entry; its date, or empty when none is found.
std::string ReadPrevious(const TGrowthRequest& r, const std::vector<TScanPoint>& series,
                         THistoryStore& store, const TEntryVisitor& visit) {
  const std::string system_table = r.Structured ? store.FindTable(SystemTableName(r)).value_or("")
                                                : std::string();
  for (auto p = series.rbegin(); p != series.rend(); ++p) {
    if (p->Date >= r.Scan->ScanDateInt) continue;
    if (!r.Structured) {
      auto table = store.FindTable(
          ClassicFileTableName(r.Scan->ScanPath, p->Date, r.Computer, store.MaxTableNameLength()));
      if (!table) continue;
      ReadClassicEntries(store.Db(), *table, visit);
      return p->Date;
    }
    if (system_table.empty()) return "";
    const std::string data_table =
        SystemTableDataTable(store.Db(), system_table, r.Scan->ScanPath, p->Date);
    if (data_table.empty()) continue;
    auto table = store.FindTable(data_table);
    if (!table) continue;
    ReadStructuredEntries(store.Db(), *table, p->Date, visit);
    return p->Date;
  }
  return "";
}

void NoteProblem(TGrowthData& data, const std::string& what, const std::exception& e) {
  const std::string text = what + ": " + ErrorTypeName(e) + " / " + e.what();
  data.Problems.push_back(text);
  ReportError("growth report: " + text);
}

}  // namespace

TGrowthData LoadGrowth(const TGrowthRequest& r) {
  TGrowthData data;
  data.ScanPath = r.Scan->ScanPath;
  data.ScanDate = r.Scan->ScanDateInt;
  data.FreeBytes = r.FreeBytes;
  data.Source = (r.Structured ? "\"" + SystemTableName(r) + "\"" : FolderHistoryFile(r)) + ", " +
                (r.UseOdbc ? std::string("ODBC") : r.HistoryDatabase);

  std::unique_ptr<THistoryStore> store;
  // The classic series is the folder-history file: the store is opened only
  // to compare with the scan before.
  const bool needs_store = r.Structured || r.CompareWithPrevious;
  try {
    if (needs_store) store = std::make_unique<THistoryStore>(r);
  } catch (const std::exception& e) {
    NoteProblem(data,
                r.UseOdbc ? "cannot connect to the ODBC data source" : "cannot open the history database",
                e);
  }
  try {
    data.Series = ReadSeries(r, store.get());
  } catch (const std::exception& e) {
    NoteProblem(data, "cannot read the series of scans", e);
    data.Series = {CurrentPoint(*r.Scan)};
  }
  ComputeRates(data);

  if (!r.CompareWithPrevious || !store || !store->Open()) return data;
  try {
    TScanTally before(r.Scan->ScanPath);
    TFileMatcher matcher(*r.Scan);
    const std::string date = ReadPrevious(r, data.Series, *store, [&](const TTallyEntry& e) {
      before.Add(e);
      matcher.Match(e);
    });
    if (date.empty()) return data;
    data.HasPrevious = true;
    data.PreviousDate = date;
    CompareScans(before, TallyOfScan(*r.Scan), r.CategoryNames, data);
    data.Files = matcher.MostGrown(kGrowthRows);
  } catch (const std::exception& e) {
    NoteProblem(data, "cannot read the scan before", e);
  }
  return data;
}

std::string ReadScanBefore(const TGrowthRequest& r, const TEntryVisitor& visit) {
  THistoryStore store(r);
  if (!store.Open()) return "";
  return ReadPrevious(r, ReadSeries(r, &store), store, visit);
}

std::vector<std::string> DescribeGrowthSources(const TGrowthRequest& r) {
  const std::string store = r.UseOdbc ? "ODBC data source" : "SQLite database " + r.HistoryDatabase;
  if (r.Structured)
    return {"series: system table \"" + SystemTableName(r) + "\" in " + store,
            "scan before: its rows of the data table in " + store};
  return {"series: folder-history file " + FolderHistoryFile(r),
          "scan before: its file table in " + store};
}
