/*
 * Keeps two tables of running totals beside the scan catalogue: per folder the least-squares sums
 * of size over days, and per UTC day the summed size of each folder's last scan that day. Single
 * scans go in through two calls: PrepareFleetSums reads the folder's scans of that day, makes any
 * missing rows and returns a step, and AddToFleetSums then applies that step with two UPDATEs. The
 * rebuild path streams the whole catalogue through AddUpCatalogue, which fills a folder list and a
 * day map, and StoreFleetSums then replaces both tables' contents with them. CreateFleetSums must
 * have made the tables before either path runs.
 */
#include "history/fleet/fleet_sums.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "history/table_probe.h"
#include "history/catalogue.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// CreateTableSql picks one of the two type spellings by back end; AddScanDays must choose
// ScanDays's type the same way when it adds the column to an older table.
const std::vector<TColumn> kFolderColumns = {
    {"Computer", "VARCHAR (255)", "VARCHAR (255)"},
    {"Folder", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"Scans", "BIGINT", "INTEGER"},
    {"FirstUtc", "BIGINT", "INTEGER"},
    {"LatestUtc", "BIGINT", "INTEGER"},
    {"OriginUtc", "BIGINT", "INTEGER"},
    {"OriginSize", "BIGINT", "INTEGER"},
    {"SumX", "DOUBLE PRECISION", "REAL"},
    {"SumY", "DOUBLE PRECISION", "REAL"},
    {"SumXX", "DOUBLE PRECISION", "REAL"},
    {"SumXY", "DOUBLE PRECISION", "REAL"},
    // Days with a scan: the folder was scanned every day from its first to
    // its latest when they are as many as those days, and the chart then
    // needs none of its scans. NULL or short (a writer of an older version)
    // only costs the report a read of the folder's days.
    {"ScanDays", "BIGINT", "INTEGER"},
};
// Day is StartUtc / kSecondsPerDay, the whole UTC days since the epoch; the unique index makes it
// one row per day.
const std::vector<TColumn> kDayColumns = {
    {"Day", "BIGINT", "INTEGER"},
    {"SizeOnDisk", "BIGINT", "INTEGER"},
    {"Folders", "BIGINT", "INTEGER"},
};

std::string Table(const char* name) { return QuoteTableName(name); }

std::string Number(int64_t n) { return std::to_string(n); }

// Exact: the shortest text that reads back as the same double.
std::string Number(long double value) {
  char text[64];
  // Narrowed to double, so to_chars gives its shortest round-trip text; 64 chars is far more than
  // any double needs.
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
  return std::string(text, end);
}

// Both names go through SqlValue, so quotes in a folder name stay inside the literal.
TSql FolderWhere(const std::string& computer, const std::string& folder) {
  return "Computer = " + SqlValue(computer) + " AND Folder = " + SqlValue(folder);
}

// Makes a row that was missing. Another writer making it at the same
// moment makes this one fail, which is no failure: the row is there.
void MakeRow(TDbConnection& db, const TSql& insert_sql) {
  try {
    db.Execute(insert_sql);
  } catch (const EDatabaseError& e) {
    // The error is only logged, at debug level, and the caller goes on to its UPDATEs.
    LogDebug(std::string("fleet sums row made meanwhile: ") + e.what());
  }
}

}  // namespace

// A negative DuSizeOnDisk means no du figure; a du figure of 0 still counts as du's.
int64_t FleetSize(const TCatalogueEntry& e) { return e.DuSizeOnDisk >= 0 ? e.DuSizeOnDisk : e.SizeOnDisk; }

// Matches ignore case, since back ends may list table names in another case; two matches stand for
// both tables.
bool ListsFleetSums(const std::vector<std::string>& tables) {
  int found = 0;
  for (const std::string& t : tables)
    if (AsciiEqualNoCase(t, kFolderSumsTable) || AsciiEqualNoCase(t, kFleetDaysTable)) ++found;
  return found == 2;
}

bool HasScanDays(TDbConnection& db) { return HasColumns(db, kFolderSumsTable, "ScanDays"); }

void AddScanDays(TDbConnection& db, TBackEnd back_end) {
  db.Execute("ALTER TABLE " + Table(kFolderSumsTable) + " ADD COLUMN ScanDays " +
             (back_end == TBackEnd::Odbc ? "BIGINT" : "INTEGER"));
}

// The unique indexes are what make a second writer's INSERT in MakeRow fail instead of adding a
// duplicate row.
void CreateFleetSums(TDbConnection& db, TBackEnd back_end) {
  db.Execute(CreateTableSql(kFolderSumsTable, kFolderColumns, back_end));
  db.Execute("CREATE UNIQUE INDEX " + Table("TarveloFolderSumsKey") + " ON " +
             Table(kFolderSumsTable) + " (Computer, Folder)");
  db.Execute(CreateTableSql(kFleetDaysTable, kDayColumns, back_end));
  db.Execute("CREATE UNIQUE INDEX " + Table("TarveloFleetDaysKey") + " ON " +
             Table(kFleetDaysTable) + " (Day)");
}

// Worked day: with a kSecondsPerDay of 86400, StartUtc 172900 gives Day 2, and the scans read are
// those with StartUtc from 172800 up to but not including 259200.
std::optional<TFleetSumsStep> PrepareFleetSums(TDbConnection& db, const TCatalogueEntry& e) {
  const TSql where = FolderWhere(e.Computer, e.Folder);
  TFleetSumsStep step;
  step.Day = e.StartUtc / kSecondsPerDay;
  // One query: the folder's scans of that day so far, and whether its row
  // and the day's row are there.
  std::unique_ptr<TDbRows> rows;
  try {
    // The catalogue has du's columns: the scan's row goes in beside them.
    rows = db.Query("SELECT 0, StartUtc, " + DuOrFilesSql("DuSizeOnDisk", "SizeOnDisk") + " FROM " +
                    QuoteTableName(kCatalogueTable) +
                    " WHERE " + where + " AND StartUtc >= " + Number(step.Day * kSecondsPerDay) +
                    " AND StartUtc < " + Number((step.Day + 1) * kSecondsPerDay) +
                    " UNION ALL SELECT 1, COUNT(*), 0 FROM " + Table(kFolderSumsTable) + " WHERE " +
                    where + " UNION ALL SELECT 2, COUNT(*), 0 FROM " + Table(kFleetDaysTable) +
                    " WHERE Day = " + Number(step.Day));
  } catch (const EDatabaseError&) {
    // A failing query, such as one naming a missing table, is taken to mean no sums; the caller
    // then skips AddToFleetSums.
    return std::nullopt;  // the store keeps no sums
  }
  bool found = false, folder_row = false, day_row = false;
  int64_t last = 0, size = 0;
  // UNION ALL fixes no order between its parts, so the first column alone tells a scan (0) from
  // the two row counts (1, 2).
  while (rows->Next()) {
    const int64_t kind = rows->Int(0), t = rows->Int(1), s = rows->Int(2);
    if (kind == 1) {
      folder_row = t > 0;
    } else if (kind == 2) {
      day_row = t > 0;
    } else {
      // The folder's last scan of that day: this one counts instead when
      // it is later (or, in the same second, larger).
      if (!found || t > last || (t == last && s > size)) {
        last = t;
        size = s;
      }
      found = true;
    }
  }
  // Closes the result set before the INSERTs run on the same connection.
  rows.reset();
  // A new folder row takes this scan as its origin with Scans 0, so the scan's own x and y are
  // both 0.
  if (!folder_row)
    MakeRow(db, "INSERT INTO " + Table(kFolderSumsTable) +
                    " (Computer, Folder, Scans, FirstUtc, LatestUtc, OriginUtc, OriginSize, SumX, "
                    "SumY, SumXX, SumXY, ScanDays) VALUES (" + SqlValue(e.Computer) + ", " +
                    SqlValue(e.Folder) + ", 0, 0, 0, " + Number(e.StartUtc) + ", " +
                    Number(FleetSize(e)) + ", 0, 0, 0, 0, 0)");
  if (!day_row)
    MakeRow(db, "INSERT INTO " + Table(kFleetDaysTable) + " (Day, SizeOnDisk, Folders) VALUES (" +
                    Number(step.Day) + ", 0, 0)");
  const int64_t own = FleetSize(e);
  // Example: the day already holds this folder's scan at t=1000 of 500 bytes. A new scan at t=2000
  // of 700 bytes gives DaySize 200 and the day moves to 700; one at t=900 leaves the step at zero.
  if (!found) {
    step.DaySize = own;
    step.DayFolders = 1;
  } else if (e.StartUtc > last || (e.StartUtc == last && own > size)) {
    step.DaySize = own - size;
  }
  return step;
}

// The new row's zeros are no real times, so the CASEs take this scan's time whenever Scans is 0.
// COALESCE covers the NULL ScanDays of rows from before AddScanDays; DayFolders is 1 exactly on
// the folder's first scan of a day.
void AddToFleetSums(TDbConnection& db, const TCatalogueEntry& e, const TFleetSumsStep& step) {
  const std::string t = Number(e.StartUtc);
  const std::string x = "(CAST(" + t + " - OriginUtc AS DOUBLE PRECISION) / " +
                        Number(kSecondsPerDay) + ")";
  const std::string y = "CAST(" + Number(FleetSize(e)) + " - OriginSize AS DOUBLE PRECISION)";
  // Every expression reads the row as it was before the update.
  db.Execute("UPDATE " + Table(kFolderSumsTable) + " SET Scans = Scans + 1, FirstUtc = CASE WHEN " +
             "Scans = 0 OR FirstUtc > " + t + " THEN " + t + " ELSE FirstUtc END, LatestUtc = " +
             "CASE WHEN Scans = 0 OR LatestUtc < " + t + " THEN " + t + " ELSE LatestUtc END, " +
             "SumX = SumX + " + x + ", SumY = SumY + " + y + ", SumXX = SumXX + " + x + " * " + x +
             ", SumXY = SumXY + " + x + " * " + y + ", ScanDays = COALESCE(ScanDays, 0) + " +
             Number(step.DayFolders) + " WHERE " + FolderWhere(e.Computer, e.Folder));
  // A scan that is not its folder's last of the day changes nothing here, so the UPDATE is
  // skipped.
  if (step.DaySize != 0 || step.DayFolders != 0)
    db.Execute("UPDATE " + Table(kFleetDaysTable) + " SET SizeOnDisk = SizeOnDisk + " +
               Number(step.DaySize) + ", Folders = Folders + " + Number(step.DayFolders) +
               " WHERE Day = " + Number(step.Day));
}

// Each row is a folder's last of its day when the next row leaves that folder or day, so count_day
// adds the row before. Example: a folder's day-5 scans of 10 and then 20 bytes, and one of 30 on
// day 6, add 20 to day 5 and 30 to day 6.
void AddUpCatalogue(TDbConnection& db, std::optional<TTotalsOrigin> origin, int64_t since, bool du,
                    const std::function<void(const TFleetFolderSums&)>& folder,
                    std::map<int64_t, TFleetDay>& days) {
  // Ordering by time and then SizeOnDisk puts, within one second, the largest scan last, where
  // count_day picks it.
  auto rows = db.Query("SELECT Computer, Folder, StartUtc, " +
                       (du ? DuOrFilesSql("DuSizeOnDisk", "SizeOnDisk") : std::string("SizeOnDisk")) + " FROM " +
                       QuoteTableName(kCatalogueTable) +
                       " ORDER BY Computer, Folder, StartUtc, SizeOnDisk");
  TFleetFolderSums f;
  bool in_chart = false;  // the scan before is the folder's and in the chart's days
  int64_t day = 0, size = 0;
  const auto count_day = [&] {
    TFleetDay& d = days[day];
    d.Day = day;
    d.SizeOnDisk += size;
    ++d.Folders;
  };
  while (rows->Next()) {
    const std::string_view c = rows->Text(0), name = rows->Text(1);
    const int64_t start = rows->Int(2), this_day = start / kSecondsPerDay;
    // Scans > 0 keeps the first row from matching the empty starting totals.
    const bool same_folder = f.Scans > 0 && c == f.Computer && name == f.Folder;
    // This must run before size and day are overwritten for the current row, since it counts the
    // previous one.
    if (in_chart && !(same_folder && this_day == day)) count_day();
    size = rows->Int(3);
    if (!same_folder) {
      if (f.Scans > 0) folder(f);
      f = TFleetFolderSums();
      f.Computer = c;
      f.Folder = name;
      f.FirstUtc = start;
      // With no origin each folder's first scan is its origin; a given origin is shared by every
      // folder.
      f.OriginUtc = origin ? origin->Utc : start;
      f.OriginSize = origin ? origin->Size : size;
    }
    // Counts a day once, on its folder's first row that day, as the rows come sorted.
    if (!same_folder || this_day != day) ++f.ScanDays;
    ++f.Scans;
    f.LatestUtc = start;
    const double x = static_cast<double>(start - f.OriginUtc) / kSecondsPerDay;
    const long double y = static_cast<long double>(size - f.OriginSize);
    f.X += x;
    f.Y += y;
    f.XX += static_cast<long double>(x) * x;
    f.XY += x * y;
    // in_chart is tested against the scan's time, not its day, and carried to the next row for
    // count_day.
    in_chart = start >= since;
    day = this_day;
  }
  // The loop flushes only when the next row differs, so the last folder and its last day are added
  // here.
  if (in_chart) count_day();
  if (f.Scans > 0) folder(f);
}

// INT64_MIN puts every scan in the chart, so every day gets its row; all folders' totals are held
// in memory until stored.
void BuildFleetSums(TDbConnection& db, bool du) {
  std::vector<TFleetFolderSums> folders;
  std::map<int64_t, TFleetDay> days;
  AddUpCatalogue(db, std::nullopt, INT64_MIN, du,
                 [&](const TFleetFolderSums& f) { folders.push_back(f); }, days);
  StoreFleetSums(db, folders, days);
}

void StoreFleetSums(TDbConnection& db, const std::vector<TFleetFolderSums>& folders,
                    const std::map<int64_t, TFleetDay>& days) {
  // Old rows are deleted so that a rebuild replaces the totals rather than adding to them.
  db.Execute("DELETE FROM " + Table(kFolderSumsTable));
  db.Execute("DELETE FROM " + Table(kFleetDaysTable));
  // The sums go in as text: the shortest form that reads back exactly.
  for (const TFleetFolderSums& f : folders)
    db.Execute("INSERT INTO " + Table(kFolderSumsTable) +
               " (Computer, Folder, Scans, FirstUtc, LatestUtc, OriginUtc, OriginSize, SumX, SumY, "
               "SumXX, SumXY, ScanDays) VALUES (" + SqlValue(f.Computer) + ", " +
               SqlValue(f.Folder) + ", " + Number(f.Scans) + ", " + Number(f.FirstUtc) + ", " +
               Number(f.LatestUtc) + ", " + Number(f.OriginUtc) + ", " + Number(f.OriginSize) +
               ", " + Number(f.X) + ", " + Number(f.Y) + ", " + Number(f.XX) + ", " +
               Number(f.XY) + ", " + Number(f.ScanDays) + ")");
  // With no days, preparing the INSERT is skipped.
  if (days.empty()) return;
  auto insert = db.Prepare("INSERT INTO " + Table(kFleetDaysTable) +
                           " (Day, SizeOnDisk, Folders) VALUES (?, ?, ?)");
  for (const auto& [d, figures] : days) {
    // Parameter indexes start at 1, in the order of the column list above.
    insert->BindBigInt(1, figures.Day);
    insert->BindBigInt(2, figures.SizeOnDisk);
    insert->BindBigInt(3, figures.Folders);
    insert->Execute();
  }
}
