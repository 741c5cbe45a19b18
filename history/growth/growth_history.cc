#include "history/growth/growth_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "history/catalogue.h"
#include "history/hard_links.h"
#include "history/table_names.h"
#include "history/folder_history.h"
#include "history/growth/forecast_window.h"
#include "history/growth/previous_scan.h"
#include "history/growth/recent_history.h"
#include "history/growth/scan_series.h"
#include "history/sqlite_connection.h"
#include "history/structured_writer.h"
#include "platform/platform.h"
#include "scan/folder_totals.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// The store the run used, opened for reading: the central store, or the
// history database when it exists (it is never created here).
class THistoryStore {
 public:
  explicit THistoryStore(const TGrowthRequest& request) {
    if (request.UseServer) {
      FServer = ConnectServer(request.Server).Connection;
    } else if (platform::FileExists(request.HistoryDatabase) ||
               platform::DirectoryExists(request.HistoryDatabase)) {
      // Anything but a database file there fails with its cause.
      FSqlite = std::make_unique<TSqliteConnection>(request.HistoryDatabase);
    }
  }
  bool Open() const { return FServer || FSqlite; }
  TDbConnection& Db() {
    if (FServer) return *FServer;
    return *FSqlite;
  }
  // The longest table name the store takes (0: no limit), as the writer
  // shortened the names of the tables it made there.
  // Asked once: a PostgreSQL server is asked by a query, and the scan before
  // is looked for among thousands of scans.
  size_t MaxTableNameLength() {
    if (!FMaxName) FMaxName = FServer ? FServer->MaxTableNameLength() : 0;
    return *FMaxName;
  }
  // The stored spelling of a table (both stores ignore ASCII case), from one
  // listing of the store's tables: a history of thousands of scans looks up
  // thousands of names.
  std::optional<std::string> FindTable(const std::string& name) {
    if (!Open()) return std::nullopt;
    if (!FListed) {
      for (std::string& table : FServer ? FServer->Tables() : FSqlite->Tables())
        FTables.emplace(AsciiUpper(table), std::move(table));
      FListed = true;
    }
    const auto found = FTables.find(AsciiUpper(ValidUtf8(name)));
    if (found == FTables.end()) return std::nullopt;
    return found->second;
  }

 private:
  bool FListed = false;
  std::optional<size_t> FMaxName;
  std::unordered_map<std::string, std::string> FTables;  // by upper-cased name
  std::unique_ptr<TServerConnection> FServer;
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
  const TFolderTotal du = ScanTotalAsDu(scan);
  p.DuBytes = du.SizeAsDu();
  p.DuSizeOnDisk = du.SizeOnDiskAsDu();
  p.HasSlots = true;
  p.Categories = scan.ExtensionSpread;
  for (int b = 0; b < kHistoryBands; ++b) p.Bands[b] = scan.Magnitude[b];
  // As the scan's catalogue row records it.
  if (scan.StartedUnixMs > 0) p.Utc = scan.StartedUnixMs / 1000 + scan.DateMovedSeconds;
  return p;
}

// How far back before the newest scan a recent series reaches: the longest
// window of its figures, and two days more, so that a clock set back by up
// to that much (a daylight-saving hour, a clock put right) or the zone's
// offset from UTC does not change which scans the window holds.
constexpr double kRecentReachDays = kForecastWindowDays + 2;

// The records a recent series needs: back to the first a window and its
// slack before the newest. Later scans are met first, so the newest day is
// known when an older scan is.
TFarEnough RecentSeriesReach(const TGrowthRequest& r) {
  return [newest = DayNumber(r.Scan->ScanDateInt).value_or(0), run = r.Scan->ScanDateInt](std::string_view date) mutable {
    const std::optional<double> day = DayNumber(date);
    // A scan dated after the run is no newest scan to reach back from.
    if (!day || LocalDateAfterRun(date, run)) return false;
    newest = std::max(newest, *day);
    return *day < newest - kRecentReachDays;
  };
}

// The file table of a classic scan of this date, when the store has it.
std::optional<std::string> ClassicFileTable(const TGrowthRequest& r, THistoryStore& store, const std::string& date) {
  return store.FindTable(ClassicFileTableName(r.Scan->ScanPath, date, r.Computer, store.MaxTableNameLength()));
}

// The folder-history file's records, or only those from the end back to the
// first that `reach` accepts (`whole` then says whether that was every record).
// Every record is read thinned: beyond the reach of the recent series, a
// scan a day and those whose file table `store` holds.
TFolderHistory ReadClassicHistory(const TGrowthRequest& r, THistoryStore* store, const TFarEnough* reach,
                                  bool& whole) {
  const std::string file = FolderHistoryFile(r);
  whole = true;
  if (!reach) {
    TSeriesThinning thinning;
    thinning.OldBefore = DayNumber(r.Scan->ScanDateInt).value_or(0) - kRecentReachDays;
    if (store && store->Open())
      thinning.Whole = [&r, store](const std::string& date) {
        try {
          return ClassicFileTable(r, *store, date).has_value();
        } catch (const std::exception&) {
          return true;  // not known: held, as a scan that may be compared with
        }
      };
    return ReadThinnedFolderHistory(file, thinning);
  }
  TRecentHistory history = ReadRecentFolderHistory(file, *reach);
  whole = history.Whole;
  return std::move(history.History);
}

// The scans of the history in store order without the current scan (whose
// record the database step may have written already: the last record of
// its date), with what the catalogue adds; `catalogued`: the catalogue was
// read. Records that cannot be read are named in `problems`. `store` may be
// missing: the folder-history file is read all the same. `reach`: only the
// folder-history file's records back to the first it accepts are read;
// `every_scan` says whether they were all.
std::vector<TScanPoint> ReadEarlierScans(const TGrowthRequest& r, THistoryStore* store,
                                         std::vector<std::string>& problems, const TFarEnough* reach,
                                         bool& every_scan, bool& catalogued) {
  std::vector<TScanPoint> series;
  every_scan = true;
  catalogued = false;
  if (!r.Structured) {
    TFolderHistory history = ReadClassicHistory(r, store, reach, every_scan);
    for (const std::string& p : history.Problems) problems.push_back(FolderHistoryFile(r) + ": " + p);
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
  // The catalogue adds to the series; without it the series stands as read.
  try {
    if (store && store->Open() && !series.empty())
      if (auto catalogue = store->FindTable(kCatalogueTable)) {
        AddCatalogueFigures(store->Db(), *catalogue, r.Structured, r.Computer, r.Scan->ScanPath, series,
                            !every_scan);
        catalogued = true;
      }
  } catch (const std::exception& e) {
    const std::string text = std::string("the scan catalogue: ") + ErrorTypeName(e) + " / " + e.what();
    // The classic series without a comparison never needed the store.
    if (r.Structured || r.CompareWithPrevious) problems.push_back(text);
    else LogDebug("Growth figures: " + text);
  }
  return series;
}

// The series of the earlier scans: in UTC order where the catalogue was read
// and has every scan's start (a clock that stepped back, or was set wrong for
// a while, left them out of order), then the current scan from memory,
// always last.
// The scans dated after the run (a clock set ahead) are left out of it and
// their dates put in `after_run`, when given.
std::vector<TScanPoint> SeriesOf(const TGrowthRequest& r, std::vector<TScanPoint> series, bool catalogued,
                                 std::vector<std::string>* after_run = nullptr) {
  const TScanPoint current = CurrentPoint(*r.Scan);
  std::erase_if(series, [&](const TScanPoint& p) {
    if (!DatedAfterRun(p, current)) return false;
    if (after_run) after_run->push_back(p.Date);
    return true;
  });
  // Asked first, as they mostly are in order: the sort takes a copy.
  const auto by_utc = [](const TScanPoint& a, const TScanPoint& b) { return *a.Utc < *b.Utc; };
  if (catalogued &&
      std::all_of(series.begin(), series.end(), [](const TScanPoint& p) { return p.Utc.has_value(); }) &&
      !std::is_sorted(series.begin(), series.end(), by_utc))
    std::stable_sort(series.begin(), series.end(), by_utc);
  series.push_back(current);
  FinishSeries(series);
  return series;
}

// The series of ReadEarlierScans and SeriesOf; `whole` says whether the
// folder-history file was read to its start.
std::vector<TScanPoint> ReadSeries(const TGrowthRequest& r, THistoryStore* store,
                                   std::vector<std::string>& problems, const TFarEnough* reach = nullptr,
                                   bool* whole = nullptr, std::vector<std::string>* after_run = nullptr) {
  bool every_scan = true, catalogued = false;
  std::vector<TScanPoint> scans = ReadEarlierScans(r, store, problems, reach, every_scan, catalogued);
  if (whole) *whole = every_scan;
  return SeriesOf(r, std::move(scans), catalogued, after_run);
}

// The last of the first `count` classic scans of `series` whose detail is
// kept (the catalogue has not noted it gone and its file table is there);
// `count` when there is none.
size_t LastKeptClassicScan(const TGrowthRequest& r, const std::vector<TScanPoint>& series, size_t count,
                           THistoryStore& store) {
  for (size_t i = count; i-- > 0;)
    if (!series[i].DetailRemoved && ClassicFileTable(r, store, series[i].Date)) return i;
  return count;
}

// Reads the scan before the current one in the series that the store still
// holds, entry by entry, and the columns its table has into `layout`; its
// date, or empty when none is found. The series' order decides, not the
// time text: a clock set back must not make an older scan the one compared
// with. The further names of files with several names are marked by the
// run's hard-link rule, as the current scan counts them.
std::string ReadPrevious(const TGrowthRequest& r, const std::vector<TScanPoint>& series,
                         THistoryStore& store, const TEntryVisitor& visit, TEntryLayout& layout) {
  const std::string links_table = store.FindTable(kLinksTable).value_or("");
  auto links = [&](const std::string& table, const std::string& date) {
    return THardLinkFilter(store.Db(), links_table, table, date, r.Scan->HardLinks);
  };
  // The last point is the current scan.
  if (!r.Structured) {
    const size_t before = LastKeptClassicScan(r, series, series.size() - 1, store);
    if (before == series.size() - 1) return "";
    const std::string& date = series[before].Date;
    const std::string table = *ClassicFileTable(r, store, date);
    THardLinkFilter filter = links(table, date);
    layout = ReadClassicEntries(store.Db(), table, filter, visit);
    return date;
  }
  const std::string system_table = store.FindTable(SystemTableName(r)).value_or("");
  if (system_table.empty()) return "";
  // One pass over the system table, however many of its rows are skipped.
  const auto data_tables = SystemTableDataTables(store.Db(), system_table, r.Scan->ScanPath);
  for (size_t i = series.size() - 1; i-- > 0;) {
    const std::string& date = series[i].Date;
    // A shared data table outlives the rows of a scan whose detail went.
    if (series[i].DetailRemoved) continue;
    const auto data_table = data_tables.find(date);
    if (data_table == data_tables.end() || data_table->second.empty()) continue;
    auto table = store.FindTable(data_table->second);
    if (!table) continue;
    THardLinkFilter filter = links(*table, date);
    layout = ReadStructuredEntries(store.Db(), *table, date, filter, visit);
    return date;
  }
  return "";
}

// The top-level folders compared as du counts them, where the scan before
// (of `date`) has its folders' figures stored; otherwise the comparison of
// the files' figures stands, and the report says so.
void CompareTopFoldersAsDu(const TGrowthRequest& r, THistoryStore& store, const std::string& date,
                           TGrowthData& data) {
  data.FoldersFilesOnly = true;
  std::vector<TTopFolderFigure> before;
  try {
    const auto catalogue = store.FindTable(kCatalogueTable);
    const auto tops = store.FindTable(kTopFoldersTable);
    if (!catalogue || !tops) return;
    before = ReadTopFoldersOfScan(store.Db(), *catalogue, *tops, r.Structured, r.Computer, r.Scan->ScanPath, date);
  } catch (const std::exception& e) {
    LogDebug(std::string("Growth report: the top-level folders' figures are not read: ") + e.what());
    return;
  }
  if (before.empty()) return;
  std::optional<TFolderTotals> own;
  const TFolderTotals& totals = r.FolderTotals ? *r.FolderTotals : own.emplace(*r.Scan);
  TGroupTotals then, now;
  for (const TTopFolderFigure& f : before) then[f.Name] = TStatPair{f.Files, f.DuBytes};
  for (const TTopFolderFigure& f : TopFolderFigures(*r.Scan, totals)) now[f.Name] = TStatPair{f.Files, f.DuBytes};
  data.Folders = CompareGroups(then, now);
  data.FoldersFilesOnly = false;
}

std::string Seconds(double seconds) {
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f", seconds);
  return figure;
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
  // Read ahead: the series it was chosen from and what of it could not be
  // read, so the report shows the series the comparison was made with and
  // a long history is not held twice.
  std::vector<TScanPoint> Series;
  std::vector<std::string> Unread;
  std::vector<std::string> AfterRun;  // the dates of scans dated after the run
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
  return c;
}

// When the scan compared with is not the one stored last before (the
// scans after it keep their totals only), the report says which it is and
// how long before it was made; the rates still count every scan.
void NoteThinnedHistory(TGrowthData& data) {
  if (data.Series.size() < 2) return;
  size_t later = 0;
  for (size_t i = data.Series.size() - 1; i-- > 0 && data.Series[i].Date != data.PreviousDate;) ++later;
  if (later == 0) return;
  const auto now = DayNumber(data.ScanDate), then = DayNumber(data.PreviousDate);
  const std::string age = now && then ? ", " + std::to_string(static_cast<int64_t>(*now - *then)) +
                                            " days before this one"
                                      : std::string();
  data.PreviousNote = "compared item by item with the scan of " + data.PreviousDate + age + ": the " +
                     std::to_string(later) + (later == 1 ? " scan" : " scans") +
                     " after it keep their totals only";
}

// One warning a run for the scans of a folder dated after the run, however
// many of its reports and checks read the series.
void WarnOfScansAfterRun(const std::string& folder, const std::vector<std::string>& dates) {
  if (dates.empty()) return;
  static std::mutex guard;
  static std::set<std::string> warned;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!warned.insert(folder).second) return;
  }
  ReportWarning(ScansAfterRunText("\"" + PrintableText(folder) + "\"", dates) +
                ": left out of the comparison, the rates and the forecast");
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
      std::vector<std::string> after_run;
      std::vector<TScanPoint> series = ReadSeries(FRequest, &store, unread, nullptr, nullptr, &after_run);
      std::unique_ptr<TScanComparison> c = CompareWithPrevious(FRequest, series, store);
      c->Series = std::move(series);
      c->Unread = std::move(unread);
      c->AfterRun = std::move(after_run);
      return c;
    });
  } catch (const std::exception&) {
    // No thread to be had: LoadGrowth reads the scan before itself.
  }
}

TGrowthAhead::~TGrowthAhead() {
  if (FResult.valid()) FResult.wait();
}

std::unique_ptr<TScanComparison> TGrowthAhead::Take() {
  if (!FResult.valid()) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TScanComparison> c;
  try {
    c = FResult.get();
  } catch (const std::exception&) {
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!c) return nullptr;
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
                ", " + (!r.UseServer                  ? r.HistoryDatabase
                 : r.Server.PgConnection.empty() ? std::string("ODBC")
                                                 : std::string("PostgreSQL"));

  std::unique_ptr<THistoryStore> store;
  // The classic series is the folder-history file: the store is needed only
  // to compare with the scan before, and not opened at all after a failed
  // database step.
  const bool needs_store = r.Structured || r.CompareWithPrevious;
  if (!r.StoreProblem.empty()) {
    data.Problems.push_back(r.StoreProblem);
  } else if (!needs_store) {
    // It still adds the catalogue's UTC starts, so the figures without a
    // comparison order the scans as the growth report does; a store that
    // cannot be opened leaves them out, as it was never needed.
    try {
      store = std::make_unique<THistoryStore>(r);
    } catch (const std::exception& e) {
      LogDebug(std::string("Growth figures: the history store is not read: ") + e.what());
    }
  } else {
    try {
      store = std::make_unique<THistoryStore>(r);
    } catch (const std::exception& e) {
      NoteProblem(data,
                  r.UseServer ? "cannot connect to " + ServerStoreName(r.Server)
                              : "cannot open the history database",
                  e);
    }
  }
  // What was read ahead, series and all; read here again when it failed.
  std::unique_ptr<TScanComparison> read_ahead =
      ahead && r.CompareWithPrevious && store && store->Open() ? ahead->Take() : nullptr;
  bool recent_only = false;  // the series holds the recent scans only
  try {
    std::vector<std::string> unread, after_run;
    bool every_scan = true;
    if (read_ahead) {
      data.Series = std::move(read_ahead->Series);
      unread = std::move(read_ahead->Unread);
      after_run = std::move(read_ahead->AfterRun);
    } else {
      const TFarEnough reach = RecentSeriesReach(r);
      data.Series = ReadSeries(r, store.get(), unread, r.RecentSeries ? &reach : nullptr, &every_scan,
                               &after_run);
    }
    // A forecast of all scans (the recent ones span less than a day) needs them all.
    if (!every_scan && ForecastGrowth(data.Series, data.FreeBytes).Rate.WindowDays == 0) {
      unread.clear();
      after_run.clear();
      data.Series = ReadSeries(r, store.get(), unread, nullptr, nullptr, &after_run);
      every_scan = true;
    }
    WarnOfScansAfterRun(r.Scan->ScanPath, after_run);
    recent_only = !every_scan;
    for (const std::string& p : unread) LogError("Growth report: " + p);
    if (unread.size() == 1)
      ReportError("growth report: 1 part of the history cannot be read and is left out: " + unread.front());
    else if (!unread.empty())
      ReportError("growth report: " + std::to_string(unread.size()) +
                  " parts of the history cannot be read and are left out, the first: " + unread.front());
    data.Problems.insert(data.Problems.end(), unread.begin(), unread.end());
  } catch (const std::exception& e) {
    NoteProblem(data, "cannot read the series of scans", e);
    data.Series = {CurrentPoint(*r.Scan)};
    data.SeriesUnread = true;
  }
  // The structured series is in the store: without it earlier scans may
  // well exist.
  if (r.Structured && (!store || !store->Open()) && !data.Problems.empty()) data.SeriesUnread = true;
  ComputeRates(data);
  if (recent_only) data.All = TRate();

  if (!r.CompareWithPrevious || !store || !store->Open()) return data;
  try {
    std::unique_ptr<TScanComparison> c = std::move(read_ahead);
    if (!c) c = CompareWithPrevious(r, data.Series, *store);
    const std::string& date = c->Date;
    const TEntryLayout& layout = c->Layout;
    TScanTally& before = c->Before;
    TFileMatcher& matcher = c->Matcher;
    if (date.empty()) return data;
    data.HasPrevious = true;
    data.PreviousDate = date;
    NoteThinnedHistory(data);
    CompareScans(before, TallyOfScan(*r.Scan), r.CategoryNames, data);
    CompareTopFoldersAsDu(r, *store, date, data);
    // An older table without a column: what it lacks is not compared.
    // A table of an older layout is history that cannot be read in full.
    auto missing = [&](const char* column, const char* what) {
      const std::string text = std::string("the scan before has no ") + column + " column: " + what +
                               " are not compared";
      data.Problems.push_back(text);
      ReportError("growth report: " + text);
    };
    if (!layout.Owner) {
      data.Owners = {};
      missing("Owner", "owners");
    }
    if (!layout.Category) {
      data.Categories = {};
      missing("Category", "categories");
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

namespace {

// How many times the scan before is looked for from the end before the whole
// folder-history file is read.
constexpr int kScanBeforeAttempts = 4;

// The end of the classic series, as far back as the scan before the current
// one whose detail is kept, when that decides which scan the whole series
// compares with; empty when it does not (the whole series is read then).
std::vector<TScanPoint> SeriesBackToKeptScan(const TGrowthRequest& r, THistoryStore& store) {
  // Back to the newest record, the current scan's aside, whose file table is
  // there: most runs find it among the last few records. A record whose scan
  // cannot be compared with (cut off, or its detail noted gone and its table
  // left) is passed over the next time, a few times at most.
  std::unordered_set<std::string> passed_over;
  std::vector<TScanPoint> scans;
  bool every_scan = true, catalogued = false;
  size_t in_file = 0;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kScanBeforeAttempts) return {};
    bool current_passed = false;
    std::string found;  // the date of the record the walk stopped at
    const TFarEnough kept = [&](std::string_view date) {
      if (!current_passed && date == r.Scan->ScanDateInt) {
        current_passed = true;
        return false;
      }
      found = date;
      return !passed_over.count(found) && ClassicFileTable(r, store, found).has_value();
    };
    std::vector<std::string> unread;  // the series only orders the scans here
    scans = ReadEarlierScans(r, &store, unread, &kept, every_scan, catalogued);
    if (every_scan) return SeriesOf(r, std::move(scans), catalogued);
    in_file = LastKeptClassicScan(r, scans, scans.size(), store);
    if (in_file < scans.size()) break;
    passed_over.insert(found);
  }
  // The catalogue orders the whole series: it must have been read here too.
  if (!catalogued && store.FindTable(kCatalogueTable)) return {};
  const std::string date = scans[in_file].Date;
  // The dates of the records read (those passed over too) and the current scan's.
  std::vector<int64_t> read;
  for (const TScanPoint& p : scans)
    if (int64_t d = 0; ParseInt(p.Date, d)) read.push_back(d);
  for (const std::string& date : passed_over)
    if (int64_t d = 0; ParseInt(date, d)) read.push_back(d);
  if (int64_t d = 0; ParseInt(r.Scan->ScanDateInt, d)) read.push_back(d);
  std::vector<TScanPoint> series = SeriesOf(r, std::move(scans), catalogued);
  // Whether the whole series is in UTC order depends on records not read:
  // both orders must give this scan.
  const size_t in_order = LastKeptClassicScan(r, series, series.size() - 1, store);
  if (in_order == series.size() - 1 || series[in_order].Date != date) return {};
  // In UTC order a record before those read comes after this scan only when
  // it started later; a scan's date is its own (a later scan of the same
  // second takes the next), so the catalogue names every such scan.
  if (const std::optional<int64_t> utc = series[in_order].Utc) {
    try {
      std::sort(read.begin(), read.end());
      for (const int64_t later : KeptScansStartedAfter(store.Db(), *store.FindTable(kCatalogueTable), false,
                                                       r.Computer, r.Scan->ScanPath, *utc))
        if (!std::binary_search(read.begin(), read.end(), later)) return {};
    } catch (const std::exception& e) {
      LogDebug(std::string("Scan before: the scans started after it are not known: ") + e.what());
      return {};
    }
  }
  return series;
}

}  // namespace

std::string ReadScanBefore(const TGrowthRequest& r, const TEntryVisitor& visit) {
  THistoryStore store(r);
  if (!store.Open()) return "";
  std::vector<TScanPoint> series;
  if (!r.Structured) series = SeriesBackToKeptScan(r, store);
  if (series.empty()) {
    std::vector<std::string> unread;  // the series only orders the scans here
    series = ReadSeries(r, &store, unread);
  }
  TEntryLayout layout;
  return ReadPrevious(r, series, store, visit, layout);
}

std::vector<TScanPoint> StoredScans(const TGrowthRequest& r) {
  THistoryStore store(r);
  std::vector<std::string> problems;
  bool every_scan = true, catalogued = false;
  std::vector<TScanPoint> series = ReadEarlierScans(r, &store, problems, nullptr, every_scan, catalogued);
  if (!problems.empty()) throw EInOutError(problems.front());
  series = SeriesOf(r, std::move(series), catalogued);
  series.pop_back();  // the run's own scan, which SeriesOf puts last
  return series;
}

std::string ReadStoredScan(const TGrowthRequest& r, const std::vector<TScanPoint>& series, size_t at,
                           const TEntryVisitor& visit) {
  THistoryStore store(r);
  if (!store.Open() || at >= series.size()) return "";
  // The scan asked for stands where ReadPrevious looks for the scan before
  // a current one that follows it.
  const std::vector<TScanPoint> one = {series[at], TScanPoint{}};
  TEntryLayout layout;
  return ReadPrevious(r, one, store, visit, layout);
}

std::string ReadStoredScanBefore(const TGrowthRequest& r, const std::vector<TScanPoint>& series, size_t at,
                                 const TEntryVisitor& visit) {
  THistoryStore store(r);
  if (!store.Open() || at >= series.size()) return "";
  const std::vector<TScanPoint> before(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  TEntryLayout layout;
  return ReadPrevious(r, before, store, visit, layout);
}

std::vector<std::string> DescribeGrowthSources(const TGrowthRequest& r) {
  const std::string store =
      r.UseServer ? ServerStoreName(r.Server) : "SQLite database " + r.HistoryDatabase;
  const std::string links = std::string(", with the names of files with several names from \"") +
                            kLinksTable + "\"";
  if (r.Structured)
    return {"series: system table \"" + SystemTableName(r) + "\" in " + store,
            "scan before: its rows of the data table in " + store + links};
  return {"series: folder-history file " + FolderHistoryFile(r),
          "scan before: its file table in " + store + links};
}
