#include "history/fleet/fleet_query.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "history/catalogue.h"
#include "history/fleet/fleet_sums.h"
#include "history/sqlite_connection.h"
#include "platform/platform.h"
#include "history/growth/forecast_window.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

const std::string& Catalogue() {
  static const std::string name = QuoteTableName(kCatalogueTable);
  return name;
}

// A scan's size on disk as the chart and the sums count it: du's figure
// where the row holds one, else the files' (`du`: the catalogue has du's
// columns). Figures of a folder's own rows keep both apart (see DuColumns).
std::string SizeSql(bool du, const std::string& alias = "") {
  return du ? DuOrFilesSql(alias + "DuSizeOnDisk", alias + "SizeOnDisk") : alias + "SizeOnDisk";
}
// du's size on disk as a last column of a query of a folder's scans, after
// the files' (none without du's columns).
std::string DuSizeColumn(bool du, const std::string& alias) { return du ? ", " + alias + "DuSizeOnDisk" : ""; }

// Days relative to `now` of a scan, as the rate sums count them.
std::string DaysFromNow(int64_t now) {
  return "(CAST(StartUtc - " + std::to_string(now) + " AS DOUBLE PRECISION) / " +
         std::to_string(kSecondsPerDay) + ")";
}
double DaysFromNow(int64_t start_utc, int64_t now) {
  return static_cast<double>(start_utc - now) / kSecondsPerDay;
}

// Per folder: the latest scan time and the number of scans, and with `sums`
// over every scan (the forecast's window) the sums of x (days relative to
// `now`), y (size on disk), x*x, x*y, and the oldest and newest x. A rate
// does not depend on where x counts from, so the sums need not wait for each
// folder's latest scan: one pass over the catalogue's index gives them all.
// With `total` each row also carries the catalogue's number of rows, so no
// second pass counts them.
struct TFolderQuery {
  bool Sums = false;
  bool Total = false;
  int64_t Now = 0;
  std::optional<int64_t> Last;  // the scans started up to this UTC second only
  bool Du = false;  // the catalogue has du's columns
};

std::string Day() { return "StartUtc / " + std::to_string(kSecondsPerDay); }

std::string FolderSql(const TFolderQuery& q) {
  std::string sql = "SELECT Computer, Folder, MAX(StartUtc) AS Latest, COUNT(*) AS Scans";
  if (q.Sums) {
    const std::string x = DaysFromNow(q.Now), y = "CAST(" + SizeSql(q.Du) + " AS DOUBLE PRECISION)";
    sql += ", SUM(" + x + ") AS SumX, SUM(" + y + ") AS SumY, SUM(" + x + " * " + x +
           ") AS SumXX, SUM(" + x + " * " + y + ") AS SumXY, MIN(" + x + ") AS FirstX, MAX(" + x +
           ") AS LastX, MIN(StartUtc) AS First, COUNT(DISTINCT " + Day() + ") AS ScanDays";
  }
  if (q.Total) sql += ", SUM(COUNT(*)) OVER () AS Total";
  sql += " FROM " + Catalogue();
  if (q.Last) sql += " WHERE StartUtc <= " + std::to_string(*q.Last);
  return sql + " GROUP BY Computer, Folder";
}

// The size on disk (`column`) of the folder's newest scan at least
// `seconds` before t's.
std::string SizeBeforeSql(int64_t seconds, const std::string& column = "SizeOnDisk") {
  const std::string before = "t.StartUtc - " + std::to_string(seconds);
  return "(SELECT MAX(p." + column + ") FROM " + Catalogue() +
         " p WHERE p.Computer = t.Computer AND p.Folder = t.Folder AND p.StartUtc = "
         "(SELECT MAX(q.StartUtc) FROM " + Catalogue() +
         " q WHERE q.Computer = t.Computer AND q.Folder = t.Folder AND q.StartUtc <= " + before +
         "))";
}

// du's figures of the latest scan and of the scans 7 and 30 days before,
// at the end of a latest row (none without du's columns).
std::string LatestDuSql(bool du) {
  if (!du) return "";
  return ", t.DuSizeOnDisk, t.DuBytes, " + SizeBeforeSql(7 * kSecondsPerDay, "DuSizeOnDisk") + ", " +
         SizeBeforeSql(30 * kSecondsPerDay, "DuSizeOnDisk");
}

std::string LatestRowsSql(const TFolderQuery& q) {
  return "SELECT t.Computer, t.Folder, t.StartUtc, t.StartLocal, t.SizeOnDisk, t.Bytes, t.Files, "
         "t.FoldersNotRead, t.DriveTotal, t.DriveFree, l.Scans, " +
         SizeBeforeSql(7 * kSecondsPerDay) + ", " + SizeBeforeSql(30 * kSecondsPerDay) +
         (q.Sums ? ", l.SumX, l.SumY, l.SumXX, l.SumXY, l.FirstX, l.LastX" : "") +
         (q.Total ? ", l.Total" : "") + LatestDuSql(q.Du) + " FROM " + Catalogue() + " t JOIN (" + FolderSql(q) +
         ") l ON t.Computer = l.Computer AND t.Folder = l.Folder AND t.StartUtc = l.Latest"
         " ORDER BY t.Computer, t.Folder, t.ScanId";
}

// The scans from `since` on, for the chart's days.
std::string Since(int64_t since) { return " WHERE StartUtc >= " + std::to_string(since); }

// Days: a scan counts when the folder's next scan falls on a later day (or
// there is none), so each folder's last scan of each day (of scans in one
// second the largest), for the scans `where` selects ("" for all). Each
// folder's scans are read in the index's order, nothing is sorted.
std::string DaysSql(const std::string& where, bool du) {
  return "SELECT Day, SUM(SizeOnDisk), COUNT(*) FROM (SELECT " + Day() +
         " AS Day, " + SizeSql(du) + " AS SizeOnDisk, LEAD(StartUtc) OVER (PARTITION BY Computer, Folder ORDER BY "
         "StartUtc, SizeOnDisk) AS NextUtc FROM " + Catalogue() + where +
         ") s WHERE NextUtc IS NULL OR NextUtc / " + std::to_string(kSecondsPerDay) +
         " <> Day GROUP BY Day ORDER BY Day";
}

// PostgreSQL: each folder's scans of each day newest first, the first of
// each kept; read backwards from the day index where the store has it.
std::string PostgreSqlDaysSql(const std::string& where, bool du) {
  return "SELECT Day, SUM(SizeOnDisk), COUNT(*) FROM (SELECT DISTINCT ON (Computer, Folder, " +
         Day() + ") " + Day() + " AS Day, " + SizeSql(du) + " AS SizeOnDisk FROM " + Catalogue() + where +
         " ORDER BY Computer DESC, Folder DESC, " + Day() +
         " DESC, StartUtc DESC, SizeOnDisk DESC) s GROUP BY Day ORDER BY Day";
}

// The same for a data source without window functions: grouped thrice.
std::string GroupedDaysSql(const std::string& where, bool du) {
  return "SELECT Day, SUM(Size), COUNT(*) FROM (SELECT d.Day, MAX(" + SizeSql(du, "t.") + ") AS Size FROM "
         "(SELECT Computer, Folder, " + Day() + " AS Day, MAX(StartUtc) AS Last FROM " +
         Catalogue() + where + " GROUP BY Computer, Folder, " + Day() + ") d JOIN " + Catalogue() +
         " t ON t.Computer = d.Computer AND t.Folder = d.Folder AND t.StartUtc = d.Last"
         " GROUP BY d.Computer, d.Folder, d.Day) s GROUP BY Day ORDER BY Day";
}

// The history database runs in this process, so handing over each scan
// costs little more than the database adding it up, while SQLite sorts
// every row it groups by anything but the index's columns. So without the
// fleet sums the rate sums and the chart's days are added up here in one
// pass over the index in its order, as FolderSql and DaysSql add them up;
// memory holds one entry per folder and per chart day, whatever the
// history's length. x counts days from `now`, as FolderSql counts them.
using TFolderSums = std::map<std::pair<std::string, std::string>, TRateSums>;
void StreamFolders(TDbConnection& db, int64_t now, int64_t since, bool du, TFolderSums& sums,
                   std::vector<TFleetDay>& days_out) {
  std::map<int64_t, TFleetDay> days;
  AddUpCatalogue(db, TTotalsOrigin{now, 0}, since, du, [&](const TFleetFolderSums& f) {
    TRateSums& s = sums[{f.Computer, f.Folder}];
    s.Scans = f.Scans;
    s.X = static_cast<double>(f.X);
    s.Y = static_cast<double>(f.Y);
    s.XX = static_cast<double>(f.XX);
    s.XY = static_cast<double>(f.XY);
    s.FirstDay = DaysFromNow(f.FirstUtc, now);
    s.LastDay = DaysFromNow(f.LatestUtc, now);
  }, days);
  for (const auto& [d, figures] : days) days_out.push_back(figures);
}

// The chart's days from a data source; `note` says when it had to group
// them the slow way.
std::vector<TFleetDay> QueryDays(TDbConnection& db, TCatalogueDbms dbms, const std::string& where, bool du,
                                 std::string& note) {
  std::unique_ptr<TDbRows> rows;
  try {
    rows = db.Query(dbms == TCatalogueDbms::PostgreSql ? PostgreSqlDaysSql(where, du) : DaysSql(where, du));
  } catch (const EDatabaseError& e) {
    note = std::string("fleet chart grouped instead: ") + e.what();
    rows = db.Query(GroupedDaysSql(where, du));
  }
  std::vector<TFleetDay> days;
  while (rows->Next()) days.push_back({rows->Int(0), rows->Int(1), rows->Int(2)});
  return days;
}

std::optional<int64_t> OptionalInt(TDbRows& rows, int column) {
  if (rows.Text(column).empty()) return std::nullopt;
  return rows.Int(column);
}

// The first 13 columns of LatestRowsSql and SumsLatestRowsSql, and du's
// figures of LatestDuSql from column `du_at` (-1: none); false for a
// folder read already (two scans of it in the same second: the first
// stands for both).
bool ReadLatestRow(TDbRows& rows, std::set<std::pair<std::string, std::string>>& seen,
                   TFleetFolder& f, int du_at) {
  f.Computer = std::string(rows.Text(0));
  f.Folder = std::string(rows.Text(1));
  if (!seen.emplace(f.Computer, f.Folder).second) return false;
  f.LatestUtc = rows.Int(2);
  f.LatestLocal = rows.Int(3);
  f.SizeOnDisk = rows.Int(4);
  f.Bytes = rows.Int(5);
  f.Files = rows.Int(6);
  f.FoldersNotRead = rows.Int(7);
  f.DriveTotal = rows.Int(8);
  f.DriveFree = rows.Int(9);
  f.Scans = rows.Int(10);
  f.SizeWeekBefore = OptionalInt(rows, 11);
  f.SizeMonthBefore = OptionalInt(rows, 12);
  if (du_at >= 0) {
    // NULL: a scan stored by an earlier version.
    f.DuSizeOnDisk = OptionalInt(rows, du_at).value_or(-1);
    f.DuBytes = OptionalInt(rows, du_at + 1).value_or(-1);
    f.DuWeekBefore = OptionalInt(rows, du_at + 2);
    f.DuMonthBefore = OptionalInt(rows, du_at + 3);
  }
  return true;
}

// The rate sums in columns 13 to 16 of such a row.
void ReadRowSums(TDbRows& rows, TFleetFolder& f) {
  f.Sums.Scans = f.Scans;
  f.Sums.X = rows.Real(13);
  f.Sums.Y = rows.Real(14);
  f.Sums.XX = rows.Real(15);
  f.Sums.XY = rows.Real(16);
}

// With the fleet sums: each folder's latest scan found through its sums,
// with its sums and the sizes 7 and 30 days before, by index look-ups.
// SQLite, knowing nothing of the tables' sizes, would read the catalogue
// whole and look up the sums; a cross join keeps the sums first there
// (other databases order the join by their statistics).
std::string SumsLatestRowsSql(bool du) {
  return "SELECT t.Computer, t.Folder, t.StartUtc, t.StartLocal, t.SizeOnDisk, t.Bytes, t.Files, "
         "t.FoldersNotRead, t.DriveTotal, t.DriveFree, s.Scans, " +
         SizeBeforeSql(7 * kSecondsPerDay) + ", " + SizeBeforeSql(30 * kSecondsPerDay) +
         ", s.SumX, s.SumY, s.SumXX, s.SumXY, s.FirstUtc, COALESCE(s.ScanDays, 0)" + LatestDuSql(du) + " FROM " +
         QuoteTableName(kFolderSumsTable) +
         " s CROSS JOIN " + Catalogue() +
         " t WHERE t.Computer = s.Computer AND t.Folder = s.Folder AND t.StartUtc = s.LatestUtc"
         " AND s.Scans > 0 ORDER BY t.Computer, t.Folder, t.ScanId";
}

// The chart's first day, which the chart's window cuts part-way: each
// folder's last scan from `since` to the day's end (of scans in one second
// the largest), found by index look-ups per folder.
std::string SumsFirstDaySql(int64_t since, bool du) {
  const std::string end = std::to_string((since / kSecondsPerDay + 1) * kSecondsPerDay);
  return "SELECT COUNT(*), SUM(Size) FROM (SELECT (SELECT MAX(" + SizeSql(du, "p.") + ") FROM " + Catalogue() +
         " p WHERE p.Computer = l.Computer AND p.Folder = l.Folder AND p.StartUtc = l.Last) AS Size"
         " FROM (SELECT s.Computer, s.Folder, (SELECT MAX(q.StartUtc) FROM " + Catalogue() +
         " q WHERE q.Computer = s.Computer AND q.Folder = s.Folder AND q.StartUtc >= " +
         std::to_string(since) + " AND q.StartUtc < " + end + ") AS Last FROM " +
         QuoteTableName(kFolderSumsTable) + " s WHERE s.Scans > 0) l WHERE l.Last IS NOT NULL) d";
}

// Each folder's scans a forecast reads: those of the forecast's window
// before its latest scan and the one before them (or from its first), up to
// the latest, by index look-ups per folder. `latest` gives Computer, Folder, Latest and
// First per folder. With `drives` the latest scan's drive comes along.
std::string WindowSql(const std::string& latest, bool drives, bool du) {
  const std::string window =
      std::to_string(static_cast<int64_t>(kForecastWindowDays) * kSecondsPerDay);
  return "SELECT t.Computer, t.Folder, t.StartUtc, t.SizeOnDisk, l.First" +
         std::string(drives ? ", t.DriveId, t.MountPoint, t.HostName" : "") +
         DuSizeColumn(du, "t.") + " FROM (" + latest +
         ") l CROSS JOIN " + Catalogue() +
         " t WHERE t.Computer = l.Computer AND t.Folder = l.Folder AND t.StartUtc <= l.Latest"
         " AND t.StartUtc >= COALESCE("
         "(SELECT MAX(q.StartUtc) FROM " + Catalogue() +
         " q WHERE q.Computer = l.Computer AND q.Folder = l.Folder AND q.StartUtc < l.Latest - " +
         window + "), l.First) ORDER BY t.Computer, t.Folder, t.StartUtc, t.SizeOnDisk";
}

std::string SumsLatestSql() {
  return "SELECT Computer, Folder, LatestUtc AS Latest, FirstUtc AS First FROM " +
         QuoteTableName(kFolderSumsTable) + " WHERE Scans > 0";
}
std::string GroupedLatestSql(std::optional<int64_t> last = std::nullopt) {
  return "SELECT Computer, Folder, MAX(StartUtc) AS Latest, MIN(StartUtc) AS First FROM " +
         Catalogue() + (last ? " WHERE StartUtc <= " + std::to_string(*last) : "") +
         " GROUP BY Computer, Folder";
}

// Fills each folder's Series (and its drive, where the catalogue has it).
void ReadSeries(TDbConnection& db, const std::string& latest, TFleetData& data) {
  const bool drives = HasDriveColumns(db);
  std::map<std::pair<std::string, std::string>, size_t> index;
  for (size_t i = 0; i < data.Folders.size(); ++i)
    index[{data.Folders[i].Computer, data.Folders[i].Folder}] = i;
  const int du_at = data.DuColumns ? (drives ? 8 : 5) : -1;
  auto rows = db.Query(WindowSql(latest, drives, data.DuColumns));
  std::map<std::string, std::set<std::string>> hosts;
  TFleetFolder* f = nullptr;
  while (rows->Next()) {
    const std::string_view c = rows->Text(0), name = rows->Text(1);
    if (!f || c != f->Computer || name != f->Folder) {
      const auto found = index.find({std::string(c), std::string(name)});
      f = found == index.end() ? nullptr : &data.Folders[found->second];
      if (!f) continue;
      f->Series.clear();
      f->FirstUtc = rows->Int(4);
    }
    f->Series.push_back({rows->Int(2), rows->Int(3), du_at < 0 ? -1 : OptionalInt(*rows, du_at).value_or(-1)});
    if (drives) {
      f->DriveId = std::string(rows->Text(5));
      f->MountPoint = std::string(rows->Text(6));
      if (const std::string_view host = rows->Text(7); !host.empty())
        hosts[f->Computer].emplace(host);
    }
  }
  // Two hosts whose short names are alike write under one name: their
  // scans interleave into one history.
  for (const auto& [computer, names] : hosts) {
    if (names.size() < 2) continue;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    data.Warnings.push_back("computer \"" + computer + "\" is written by " +
                            std::to_string(names.size()) + " hosts in the last " +
                            std::to_string(static_cast<int>(kForecastWindowDays)) + " days (" +
                            list + "): their scans mix into one history; give each its own "
                            "ComputerName in [Main] of custom.ini");
  }
  for (TFleetFolder& folder : data.Folders)
    folder.SeriesWhole = !folder.Series.empty() && folder.Series.front().Utc <= folder.FirstUtc;
}

// The chart's days of each folder not scanned every day: its last scan of
// each day from the first day its size may be carried into the chart, and
// none dated after the report's run.
void ReadDayLasts(TDbConnection& db, TFleetData& data) {
  const std::string from =
      std::to_string(ChartDaysFrom(data.NowUtc, data.StaleDays) * kSecondsPerDay);
  const std::string last = std::to_string(LastStartOfRun(data.NowUtc));
  for (TFleetFolder& f : data.Folders) {
    if (ScannedEveryDay(f)) continue;
    auto rows = db.Query("SELECT StartUtc, " + SizeSql(data.DuColumns) + " FROM " + Catalogue() +
                         " WHERE Computer = " + SqlValue(f.Computer) + " AND Folder = " + SqlValue(f.Folder) +
                         " AND StartUtc >= " + from + " AND StartUtc <= " + last +
                         " ORDER BY StartUtc, SizeOnDisk");
    f.DayLasts.clear();
    while (rows->Next()) {
      const TFleetPoint p{rows->Int(0), rows->Int(1)};
      if (!f.DayLasts.empty() && f.DayLasts.back().Utc / kSecondsPerDay == p.Utc / kSecondsPerDay)
        f.DayLasts.back() = p;
      else
        f.DayLasts.push_back(p);
    }
  }
}

// Every scan of a folder not dated after the report's run (`now`), when its
// window is too short.
void ReadWholeSeries(TDbConnection& db, TFleetFolder& f, int64_t now, bool du) {
  auto rows = db.Query("SELECT StartUtc, SizeOnDisk" + DuSizeColumn(du, "") + " FROM " +
                       Catalogue() + " WHERE Computer = " + SqlValue(f.Computer) + " AND Folder = " +
                       SqlValue(f.Folder) + " AND StartUtc <= " + std::to_string(LastStartOfRun(now)) +
                       " ORDER BY StartUtc, SizeOnDisk");
  f.Series.clear();
  while (rows->Next())
    f.Series.push_back({rows->Int(0), rows->Int(1), du ? OptionalInt(*rows, 2).value_or(-1) : -1});
  f.SeriesWhole = true;
}

int64_t Count(TDbConnection& db, const std::string& sql) {
  auto rows = db.Query(sql);
  return rows->Next() ? rows->Int(0) : 0;
}

// The fleet sums from a data source's grouping: x counts days from the
// report's now, as FolderSql counts them, and y bytes from 0.
void BuildFleetSumsInSql(TDbConnection& db, TCatalogueDbms dbms, int64_t now, bool du) {
  std::vector<TFleetFolderSums> folders;
  auto rows = db.Query(FolderSql({true, false, now, std::nullopt, du}));
  while (rows->Next()) {
    TFleetFolderSums f;
    f.Computer = std::string(rows->Text(0));
    f.Folder = std::string(rows->Text(1));
    f.LatestUtc = rows->Int(2);
    f.Scans = rows->Int(3);
    f.X = rows->Real(4);
    f.Y = rows->Real(5);
    f.XX = rows->Real(6);
    f.XY = rows->Real(7);
    f.FirstUtc = rows->Int(10);
    f.ScanDays = rows->Int(11);
    f.OriginUtc = now;
    folders.push_back(std::move(f));
  }
  rows.reset();
  std::string note;
  std::map<int64_t, TFleetDay> days;
  for (const TFleetDay& d : QueryDays(db, dbms, "", du, note)) days[d.Day] = d;
  if (!note.empty()) LogDebug(note);
  StoreFleetSums(db, folders, days);
}

// The report from the fleet sums: a row per folder and per chart day.
void ReadFromFleetSums(TDbConnection& db, TFleetData& data) {
  std::set<std::pair<std::string, std::string>> seen;
  auto rows = db.Query(SumsLatestRowsSql(data.DuColumns));
  while (rows->Next()) {
    TFleetFolder f;
    if (!ReadLatestRow(*rows, seen, f, data.DuColumns ? 19 : -1)) continue;
    ReadRowSums(*rows, f);
    f.Sums.FirstDay = DaysFromNow(rows->Int(17), data.NowUtc);
    f.ScanDays = rows->Int(18);
    f.Sums.LastDay = DaysFromNow(f.LatestUtc, data.NowUtc);
    data.Folders.push_back(std::move(f));
  }
  rows.reset();
  ReadSeries(db, SumsLatestSql(), data);
  const int64_t since = data.NowUtc - int64_t{kFleetChartDays} * kSecondsPerDay;
  rows = db.Query(SumsFirstDaySql(since, data.DuColumns));
  if (rows->Next() && rows->Int(0) > 0)
    data.Days.push_back({since / kSecondsPerDay, rows->Int(1), rows->Int(0)});
  rows = db.Query("SELECT Day, SizeOnDisk, Folders FROM " + QuoteTableName(kFleetDaysTable) +
                  " WHERE Day > " + std::to_string(since / kSecondsPerDay) +
                  " AND Folders > 0 ORDER BY Day");
  while (rows->Next()) data.Days.push_back({rows->Int(0), rows->Int(1), rows->Int(2)});
}

// The report from the fleet sums. Sums that do not account for every scan
// of the catalogue (or that are missing) are built again first, where the
// store allows. Counting a server's catalogue is a pass over the whole
// table: with `connect` it runs on a second connection while the sums are
// read, and what was read is read again after a rebuild. False, with nothing
// filled, when there are none to read: the report then adds up the
// catalogue itself.
bool ReadFleetSums(TDbConnection& db, TCatalogueDbms dbms, TFleetData& data,
                   const std::function<std::unique_ptr<TDbConnection>()>& connect) {
  const std::string count_sql = "SELECT COUNT(*) FROM " + Catalogue();
  try {
    std::optional<int64_t> summed;
    try {
      summed = Count(db, "SELECT SUM(Scans) FROM " + QuoteTableName(kFolderSumsTable));
    } catch (const EDatabaseError&) {
    }
    const bool scan_days = !summed || HasScanDays(db);
    std::optional<int64_t> scans;
    if (summed && scan_days && connect) {
      std::exception_ptr failure;
      std::string note;
      std::optional<int64_t> counted;
      {
        std::jthread counter([&] {
          try {
            counted = Count(*connect(), count_sql);
          } catch (const EDatabaseError& e) {
            note = std::string("catalogue counted on the first connection: ") + e.what();
          } catch (...) {
            failure = std::current_exception();
          }
        });
        ReadFromFleetSums(db, data);
      }
      if (failure) std::rethrow_exception(failure);
      if (!note.empty()) LogDebug(note);
      scans = counted ? *counted : Count(db, count_sql);
      if (scans == summed) {
        data.CatalogueScans = *scans;
        return true;
      }
      data.Folders.clear();
      data.Days.clear();
    }
    if (!scans) scans = Count(db, count_sql);
    const TBackEnd back_end = dbms == TCatalogueDbms::Sqlite ? TBackEnd::Sqlite : TBackEnd::Odbc;
    if (summed != scans || !scan_days) {
      db.RunInTransaction([&] {
        if (!summed) CreateFleetSums(db, back_end);
        if (!scan_days) AddScanDays(db, back_end);
        if (dbms == TCatalogueDbms::Sqlite)
          BuildFleetSums(db, data.DuColumns);
        else
          BuildFleetSumsInSql(db, dbms, data.NowUtc, data.DuColumns);
      });
      LogInfo("Fleet sums built from " + std::to_string(*scans) + " catalogued scans");
    }
    data.CatalogueScans = *scans;
    ReadFromFleetSums(db, data);
    return true;
  } catch (const EDatabaseError& e) {
    LogDebug(std::string("fleet sums not used: ") + e.what());
    data.Folders.clear();
    data.Days.clear();
    return false;
  }
}

// Counts the rows the report reads from a store, for the log.
class TCountedRows : public TDbRows {
 public:
  TCountedRows(std::unique_ptr<TDbRows> rows, std::atomic<int64_t>& count)
      : FRows(std::move(rows)), FCount(count) {}
  bool Next() override {
    if (!FRows->Next()) return false;
    ++FCount;
    return true;
  }
  std::string_view Text(int column) override { return FRows->Text(column); }
  int64_t Int(int column) override { return FRows->Int(column); }
  double Real(int column) override { return FRows->Real(column); }

 private:
  std::unique_ptr<TDbRows> FRows;
  std::atomic<int64_t>& FCount;
};

class TCountedConnection : public TDbConnection {
 public:
  TCountedConnection(std::unique_ptr<TDbConnection> db, std::atomic<int64_t>& count)
      : FDb(std::move(db)), FCount(count) {}
  void Execute(const TSql& sql) override { FDb->Execute(sql); }
  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override { return FDb->Prepare(sql); }
  std::unique_ptr<TDbRows> Query(const TSql& sql) override {
    return std::make_unique<TCountedRows>(FDb->Query(sql), FCount);
  }
  void RunInTransaction(const std::function<void()>& body) override { FDb->RunInTransaction(body); }

 private:
  std::unique_ptr<TDbConnection> FDb;
  std::atomic<int64_t>& FCount;
};

// `connect` opens a second connection to a data source, so the server
// works out the chart's days while it sums the folders; without one, or
// when it cannot connect, the days follow on the first connection.
void ReadFleet(TDbConnection& db, TCatalogueDbms dbms, TFleetData& data,
               const std::function<std::unique_ptr<TDbConnection>()>& connect) {
  if (ReadFleetSums(db, dbms, data, connect)) return;
  const bool sums_in_sql = dbms != TCatalogueDbms::Sqlite;
  // PostgreSQL counts the rows with the folders' figures.
  const TFolderQuery query{sums_in_sql, dbms == TCatalogueDbms::PostgreSql, data.NowUtc, std::nullopt,
                           data.DuColumns};
  if (!query.Total) {
    auto rows = db.Query("SELECT COUNT(*) FROM " + Catalogue());
    if (rows->Next()) data.CatalogueScans = rows->Int(0);
  }
  const int64_t since = data.NowUtc - int64_t{kFleetChartDays} * kSecondsPerDay;
  TFolderSums sums;
  if (!sums_in_sql) StreamFolders(db, data.NowUtc, since, data.DuColumns, sums, data.Days);
  bool days_read = false;
  std::string note;
  std::exception_ptr days_failure;
  std::jthread days_worker;  // joined before anything it fills is read or destroyed
  if (sums_in_sql && connect)
    days_worker = std::jthread([&] {
      std::unique_ptr<TDbConnection> second;
      try {
        second = connect();
      } catch (const std::exception& e) {
        note = std::string("fleet chart on the first connection: ") + e.what();
        return;
      } catch (...) {
        note = "fleet chart on the first connection";
        return;
      }
      try {
        data.Days = QueryDays(*second, dbms, Since(since), data.DuColumns, note);
        days_read = true;
      } catch (...) {
        days_failure = std::current_exception();
      }
    });
  std::set<std::pair<std::string, std::string>> seen;
  auto rows = db.Query(LatestRowsSql(query));
  while (rows->Next()) {
    TFleetFolder f;
    if (!ReadLatestRow(*rows, seen, f,
                       data.DuColumns ? 13 + (sums_in_sql ? 6 : 0) + (query.Total ? 1 : 0) : -1))
      continue;
    if (sums_in_sql) {
      ReadRowSums(*rows, f);
      f.Sums.FirstDay = rows->Real(17);
      f.Sums.LastDay = rows->Real(18);
      if (query.Total) data.CatalogueScans = rows->Int(19);
    } else {
      f.Sums = sums[{f.Computer, f.Folder}];
    }
    data.Folders.push_back(std::move(f));
  }
  rows.reset();
  ReadSeries(db, GroupedLatestSql(), data);
  if (!sums_in_sql) return;
  if (days_worker.joinable()) days_worker.join();
  if (!note.empty()) LogDebug(note);
  if (days_failure) std::rethrow_exception(days_failure);
  if (!days_read) {
    note.clear();
    data.Days = QueryDays(db, dbms, Since(since), data.DuColumns, note);
    if (!note.empty()) LogDebug(note);
  }
}

// A clock set ahead (a wrong BIOS clock, a restored virtual machine) dates
// a scan after the report's run, and it is then its folder's latest in the
// sums and in the catalogue's groups. Such a scan anchors no size, age,
// change, rate or forecast: its folders are read again from their scans up
// to the run (a pass over the catalogue, made only when there are such
// scans) and one warning per folder names them. A folder that has no other
// scan is left out; the chart ends at the run.
void LeaveOutScansAfterRun(TDbConnection& db, TFleetData& data) {
  using TKey = std::pair<std::string, std::string>;
  std::map<TKey, std::vector<std::string>> after;  // their local dates, by computer and folder
  for (const TFleetFolder& f : data.Folders)
    if (StartedAfterRun(f.LatestUtc, data.NowUtc)) after[{f.Computer, f.Folder}];
  if (after.empty()) return;
  const int64_t last = LastStartOfRun(data.NowUtc);
  auto rows = db.Query("SELECT Computer, Folder, StartLocal FROM " + Catalogue() + " WHERE StartUtc > " +
                       std::to_string(last) + " ORDER BY Computer, Folder, StartUtc");
  while (rows->Next()) {
    const auto found = after.find({std::string(rows->Text(0)), std::string(rows->Text(1))});
    if (found == after.end()) continue;
    found->second.push_back(std::string(rows->Text(2)));
    --data.CatalogueScans;  // the report's scans are those it reads
  }
  rows.reset();
  TFleetData before;
  before.NowUtc = data.NowUtc;
  before.DuColumns = data.DuColumns;
  std::set<TKey> seen;
  rows = db.Query(LatestRowsSql({true, false, data.NowUtc, last, data.DuColumns}));
  while (rows->Next()) {
    TFleetFolder f;
    if (!ReadLatestRow(*rows, seen, f, data.DuColumns ? 19 : -1) || !after.count({f.Computer, f.Folder}))
      continue;
    ReadRowSums(*rows, f);
    f.Sums.FirstDay = rows->Real(17);
    f.Sums.LastDay = rows->Real(18);
    before.Folders.push_back(std::move(f));
  }
  rows.reset();
  ReadSeries(db, GroupedLatestSql(last), before);
  std::set<TKey> kept;
  for (const TFleetFolder& f : before.Folders) kept.emplace(f.Computer, f.Folder);
  std::erase_if(data.Folders, [&](const TFleetFolder& f) { return after.count({f.Computer, f.Folder}) > 0; });
  for (TFleetFolder& f : before.Folders) data.Folders.push_back(std::move(f));
  for (const auto& [key, dates] : after)
    data.Warnings.push_back(
        ScansAfterRunText("\"" + PrintableText(key.second) + "\" of computer \"" + PrintableText(key.first) + "\"",
                          dates) +
        (kept.count(key) ? ": left out of its latest size, changes, rate and forecast"
                         : ": left out, and the folder with them, as it has no other scan"));
  std::erase_if(data.Days, [&](const TFleetDay& d) { return d.Day > last / kSecondsPerDay; });
}

}  // namespace

TFleetData LoadFleet(const TFleetRequest& r) {
  TFleetData data;
  data.NowUtc = r.NowUtc;
  data.StaleDays = r.StaleDays;
  data.TableRows = r.TableRows;
  data.Source = !r.UseServer                    ? r.HistoryDatabase
                : r.Server.PgConnection.empty() ? std::string("ODBC data source")
                                                : std::string("PostgreSQL server");
  bool computed = false;
  try {
    std::unique_ptr<TDbConnection> db;
    std::optional<std::string> table;
    TCatalogueDbms dbms = TCatalogueDbms::Sqlite;
    if (r.UseServer) {
      std::unique_ptr<TServerConnection> server = ConnectServer(r.Server).Connection;
      table = server->FindTable(kCatalogueTable);
      dbms = server->DbmsName() == "PostgreSQL" ? TCatalogueDbms::PostgreSql : TCatalogueDbms::Other;
      // Older catalogues lack the indexes the report reads.
      if (table) AddCatalogueIndexes(*server, dbms);
      db = std::move(server);
    } else if (platform::FileExists(r.HistoryDatabase)) {
      auto sqlite = std::make_unique<TSqliteConnection>(r.HistoryDatabase);
      table = sqlite->FindTable(kCatalogueTable);
      if (table) AddCatalogueIndexes(*sqlite, dbms);
      db = std::move(sqlite);
    }
    if (!table) {
      data.Problems.push_back("no scan catalogue in " + data.Source +
                              " (runs with /sqlite or /odbc write it; /catalogue fills it from "
                              "scans stored before)");
      ReportError("fleet report: " + data.Problems.back());
    } else {
      std::atomic<int64_t> rows_read{0};
      std::function<std::unique_ptr<TDbConnection>()> connect;
      if (r.UseServer)
        connect = [&r, &rows_read] {
          return std::unique_ptr<TDbConnection>(
              std::make_unique<TCountedConnection>(ConnectServer(r.Server).Connection, rows_read));
        };
      TCountedConnection counted(std::move(db), rows_read);
      // A catalogue of an earlier version has no du's figures: every
      // figure is then the files' alone.
      data.DuColumns = HasDuColumns(counted);
      ReadFleet(counted, dbms, data, connect);
      LeaveOutScansAfterRun(counted, data);
      ReadDayLasts(counted, data);
      ComputeFleet(data, [&counted, &data](TFleetFolder& f) {
        ReadWholeSeries(counted, f, data.NowUtc, data.DuColumns);
      });
      computed = true;
      for (const std::string& w : data.Warnings) ReportWarning("fleet report: " + w);
      LogInfo("Fleet report: " + std::to_string(rows_read.load()) + " rows read from " +
              data.Source);
    }
  } catch (const std::exception& e) {
    data.Problems.push_back("cannot read the scan catalogue of " + data.Source + ": " + e.what());
    ReportError("fleet report: " + data.Problems.back());
  }
  if (!computed) ComputeFleet(data);
  return data;
}
