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

// Per folder, over every scan (the forecast's window): scans, sums of x
// (days before the latest scan), y (size on disk), x*x, x*y, and the oldest x.
std::string RateSumsSql() {
  const std::string x = "(CAST(s.StartUtc - l.Latest AS DOUBLE PRECISION) / 86400)";
  const std::string y = "CAST(s.SizeOnDisk AS DOUBLE PRECISION)";
  return "SELECT s.Computer, s.Folder, COUNT(*), SUM(" + x + "), SUM(" + y + "), SUM(" + x +
         " * " + x + "), SUM(" + x + " * " + y + "), MIN(" + x + ") FROM " + Catalogue() +
         " s JOIN (" + LatestSql() +
         ") l ON s.Computer = l.Computer AND s.Folder = l.Folder GROUP BY s.Computer, s.Folder";
}

std::string DaysSql(int64_t since) {
  return "SELECT d.Day, SUM(t.SizeOnDisk), COUNT(*) FROM (SELECT Computer, Folder, StartUtc / " +
         std::to_string(kSecondsPerDay) + " AS Day, MAX(StartUtc) AS Last FROM " + Catalogue() +
         " WHERE StartUtc >= " + std::to_string(since) + " GROUP BY Computer, Folder, StartUtc / " +
         std::to_string(kSecondsPerDay) + ") d JOIN " + Catalogue() +
         " t ON t.Computer = d.Computer AND t.Folder = d.Folder AND t.StartUtc = d.Last"
         " GROUP BY d.Day ORDER BY d.Day";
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

void ReadFleet(TDbConnection& db, TFleetData& data) {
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
  rows = db.Query(RateSumsSql());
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
    s.LastDay = 0;  // the latest scan itself
  }
  rows = db.Query(DaysSql(data.NowUtc - int64_t{kFleetChartDays} * kSecondsPerDay));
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
    if (r.UseOdbc) {
      auto odbc = std::make_unique<TOdbcConnection>();
      odbc->Connect(r.OdbcConnection);
      table = odbc->FindTable(kCatalogueTable);
      db = std::move(odbc);
    } else if (platform::FileExists(r.HistoryDatabase)) {
      auto sqlite = std::make_unique<TSqliteConnection>(r.HistoryDatabase);
      table = sqlite->FindTable(kCatalogueTable);
      db = std::move(sqlite);
    }
    if (!table) {
      data.Problems.push_back("no scan catalogue in " + data.Source +
                              " (runs with /sqlite or /odbc write it; /catalogue fills it from "
                              "scans stored before)");
      ReportError("fleet report: " + data.Problems.back());
    } else {
      ReadFleet(*db, data);
    }
  } catch (const std::exception& e) {
    data.Problems.push_back("cannot read the scan catalogue of " + data.Source + ": " + e.what());
    ReportError("fleet report: " + data.Problems.back());
  }
  ComputeFleet(data);
  return data;
}
