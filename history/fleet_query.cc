#include "history/fleet_query.h"

#include <charconv>
#include <map>
#include <memory>
#include <utility>

#include "history/catalogue.h"
#include "history/odbc_connection.h"
#include "history/sqlite_connection.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"

namespace {

const std::string& Catalogue() {
  static const std::string name = QuoteTableName(kCatalogueTable);
  return name;
}

// Each folder's latest scan time and number of scans.
std::string LatestSql() {
  return "SELECT Computer, Folder, MAX(StartUtc) AS Latest, COUNT(*) AS Scans FROM " +
         Catalogue() + " GROUP BY Computer, Folder";
}

// The size on disk of the folder's newest scan at least `seconds` before t's.
std::string SizeBeforeSql(int64_t seconds) {
  const std::string before = "t.StartUtc - " + std::to_string(seconds);
  return "(SELECT MAX(p.SizeOnDisk) FROM " + Catalogue() +
         " p WHERE p.Computer = t.Computer AND p.Folder = t.Folder AND p.StartUtc = "
         "(SELECT MAX(q.StartUtc) FROM " + Catalogue() +
         " q WHERE q.Computer = t.Computer AND q.Folder = t.Folder AND q.StartUtc <= " + before +
         "))";
}

std::string LatestRowsSql() {
  return "SELECT t.Computer, t.Folder, t.StartUtc, t.StartLocal, t.SizeOnDisk, t.Bytes, t.Files, "
         "t.FoldersNotRead, t.DriveTotal, t.DriveFree, l.Scans, " +
         SizeBeforeSql(7 * kSecondsPerDay) + ", " + SizeBeforeSql(30 * kSecondsPerDay) +
         " FROM " + Catalogue() + " t JOIN (" + LatestSql() +
         ") l ON t.Computer = l.Computer AND t.Folder = l.Folder AND t.StartUtc = l.Latest"
         " ORDER BY t.Computer, t.Folder, t.ScanId";
}

// Per folder, over every scan (the forecast's window), in one pass over the
// catalogue's index: scans, sums of x (days relative to `now`), y (size on
// disk), x*x, x*y, and the oldest and newest x. A rate does not depend on
// where x counts from, so no second pass needs each folder's latest scan.
std::string RateSumsSql(int64_t now) {
  const std::string x = "(CAST(StartUtc - " + std::to_string(now) +
                        " AS DOUBLE PRECISION) / " + std::to_string(kSecondsPerDay) + ")";
  const std::string y = "CAST(SizeOnDisk AS DOUBLE PRECISION)";
  return "SELECT Computer, Folder, COUNT(*), SUM(" + x + "), SUM(" + y + "), SUM(" + x + " * " +
         x + "), SUM(" + x + " * " + y + "), MIN(" + x + "), MAX(" + x + ") FROM " + Catalogue() +
         " GROUP BY Computer, Folder";
}

std::string Day() { return "StartUtc / " + std::to_string(kSecondsPerDay); }

// The chart's days: a scan counts when the folder's next scan falls on a
// later day (or there is none), so each folder's last scan of each day.
// Each folder's scans are read in the index's order, nothing is sorted.
std::string DaysSql(int64_t since) {
  return "SELECT Day, SUM(SizeOnDisk), COUNT(*) FROM (SELECT " + Day() +
         " AS Day, SizeOnDisk, LEAD(StartUtc) OVER (PARTITION BY Computer, Folder ORDER BY "
         "StartUtc) AS NextUtc FROM " + Catalogue() + " WHERE StartUtc >= " +
         std::to_string(since) + ") s WHERE NextUtc IS NULL OR NextUtc / " +
         std::to_string(kSecondsPerDay) + " <> Day GROUP BY Day ORDER BY Day";
}

// The same for a data source without window functions: grouped twice.
std::string GroupedDaysSql(int64_t since) {
  return "SELECT d.Day, SUM(t.SizeOnDisk), COUNT(*) FROM (SELECT Computer, Folder, " + Day() +
         " AS Day, MAX(StartUtc) AS Last FROM " + Catalogue() + " WHERE StartUtc >= " +
         std::to_string(since) + " GROUP BY Computer, Folder, " + Day() + ") d JOIN " +
         Catalogue() +
         " t ON t.Computer = d.Computer AND t.Folder = d.Folder AND t.StartUtc = d.Last"
         " GROUP BY d.Day ORDER BY d.Day";
}

// The history database runs in this process, so handing over each scan of
// the chart's days costs no more than the database grouping them, and SQLite
// would sort every row to group them: the days are added up here, from the
// index in its order, in memory that holds one day per chart day.
std::vector<TFleetDay> StreamDays(TDbConnection& db, int64_t since) {
  auto rows = db.Query("SELECT Computer, Folder, StartUtc, SizeOnDisk FROM " + Catalogue() +
                       " WHERE StartUtc >= " + std::to_string(since) +
                       " ORDER BY Computer, Folder, StartUtc");
  std::map<int64_t, TFleetDay> days;
  std::string computer, folder;
  bool have = false;
  int64_t day = 0, size = 0;
  const auto count = [&] {
    TFleetDay& d = days[day];
    d.Day = day;
    d.SizeOnDisk += size;
    ++d.Folders;
  };
  while (rows->Next()) {
    const std::string_view c = rows->Text(0), f = rows->Text(1);
    const int64_t this_day = rows->Int(2) / kSecondsPerDay;
    const bool same_folder = have && c == computer && f == folder;
    if (have && !(same_folder && this_day == day)) count();
    if (!same_folder) {
      computer = c;
      folder = f;
    }
    have = true;
    day = this_day;
    size = rows->Int(3);
  }
  if (have) count();
  std::vector<TFleetDay> out;
  for (const auto& [d, figures] : days) out.push_back(figures);
  return out;
}

double Real(TDbRows& rows, int column) {
  const std::string_view text = rows.Text(column);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<int64_t> OptionalInt(TDbRows& rows, int column) {
  if (rows.Text(column).empty()) return std::nullopt;
  return rows.Int(column);
}

void ReadFleet(TDbConnection& db, TBackEnd back_end, TFleetData& data) {
  {
    auto rows = db.Query("SELECT COUNT(*) FROM " + Catalogue());
    if (rows->Next()) data.CatalogueScans = rows->Int(0);
  }
  std::map<std::pair<std::string, std::string>, size_t> index;
  auto rows = db.Query(LatestRowsSql());
  while (rows->Next()) {
    TFleetFolder f;
    f.Computer = std::string(rows->Text(0));
    f.Folder = std::string(rows->Text(1));
    // Two scans of a folder in the same second: the first stands for both.
    if (!index.emplace(std::make_pair(f.Computer, f.Folder), data.Folders.size()).second) continue;
    f.LatestUtc = rows->Int(2);
    f.LatestLocal = rows->Int(3);
    f.SizeOnDisk = rows->Int(4);
    f.Bytes = rows->Int(5);
    f.Files = rows->Int(6);
    f.FoldersNotRead = rows->Int(7);
    f.DriveTotal = rows->Int(8);
    f.DriveFree = rows->Int(9);
    f.Scans = rows->Int(10);
    f.SizeWeekBefore = OptionalInt(*rows, 11);
    f.SizeMonthBefore = OptionalInt(*rows, 12);
    data.Folders.push_back(std::move(f));
  }
  rows = db.Query(RateSumsSql(data.NowUtc));
  while (rows->Next()) {
    auto found = index.find({std::string(rows->Text(0)), std::string(rows->Text(1))});
    if (found == index.end()) continue;
    TRateSums& s = data.Folders[found->second].Sums;
    s.Scans = rows->Int(2);
    s.X = Real(*rows, 3);
    s.Y = Real(*rows, 4);
    s.XX = Real(*rows, 5);
    s.XY = Real(*rows, 6);
    s.FirstDay = Real(*rows, 7);
    s.LastDay = Real(*rows, 8);
  }
  const int64_t since = data.NowUtc - int64_t{kFleetChartDays} * kSecondsPerDay;
  if (back_end == TBackEnd::Sqlite) {
    data.Days = StreamDays(db, since);
    return;
  }
  try {
    rows = db.Query(DaysSql(since));
  } catch (const EDatabaseError& e) {
    LogDebug(std::string("fleet chart grouped instead: ") + e.what());
    rows = db.Query(GroupedDaysSql(since));
  }
  while (rows->Next()) data.Days.push_back({rows->Int(0), rows->Int(1), rows->Int(2)});
}

}  // namespace

TFleetData LoadFleet(const TFleetRequest& r) {
  TFleetData data;
  data.NowUtc = r.NowUtc;
  data.StaleDays = r.StaleDays;
  data.Source = r.UseOdbc ? std::string("ODBC data source") : r.HistoryDatabase;
  try {
    std::unique_ptr<TDbConnection> db;
    std::optional<std::string> table;
    TBackEnd back_end = TBackEnd::Sqlite;
    if (r.UseOdbc) {
      auto odbc = std::make_unique<TOdbcConnection>();
      odbc->Connect(r.OdbcConnection);
      table = odbc->FindTable(kCatalogueTable);
      back_end = TBackEnd::Odbc;
      // Older catalogues lack the index the report reads.
      if (table) AddCatalogueIndex(*odbc, odbc->DbmsName() == "PostgreSQL");
      db = std::move(odbc);
    } else if (platform::FileExists(r.HistoryDatabase)) {
      auto sqlite = std::make_unique<TSqliteConnection>(r.HistoryDatabase);
      table = sqlite->FindTable(kCatalogueTable);
      if (table) AddCatalogueIndex(*sqlite, true);
      db = std::move(sqlite);
    }
    if (!table) {
      data.Problems.push_back("no scan catalogue in " + data.Source +
                              " (runs with /sqlite or /odbc write it; /catalogue fills it from "
                              "scans stored before)");
      ReportError("fleet report: " + data.Problems.back());
    } else {
      ReadFleet(*db, back_end, data);
    }
  } catch (const std::exception& e) {
    data.Problems.push_back("cannot read the scan catalogue of " + data.Source + ": " + e.what());
    ReportError("fleet report: " + data.Problems.back());
  }
  ComputeFleet(data);
  return data;
}
