/*
 * Finds scans stored before the catalogue existed and adds a row for each: classic file tables
 * recognised by their names, and the rows of the structured system table. A scan the catalogue
 * already lists, matched by data table and local start, is counted as present and skipped. Classic
 * figures are summed by the database from the file table. Structured figures come from the system
 * row, with size on disk summed from the data table. Each new row gets a fresh scan identifier and
 * its UTC start from UtcOfLocal, and goes in through AddCatalogueEntry as soon as it is found.
 */
#include "history/catalogue_fill.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "history/catalogue.h"
#include "history/fleet/fleet_sums.h"
#include "history/structured_writer.h"
#include "platform/platform.h"
#include "history/fleet/fleet_figures.h"
#include "util/text.h"

namespace {

// A classic file table's name is 32 upper-case hex digits (the path key), then 14 digits of local
// start (yyyymmddhhmmss), then the computer name.
constexpr size_t kKeyDigits = 32;
constexpr size_t kDateDigits = 14;

bool IsUpperHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

int64_t Number(std::string_view text) {
  int64_t value = 0;
  // Text that is no integer reads as 0.
  return ParseInt(text, value) ? value : 0;
}

// The figures of one classic scan, summed by the database.
TCatalogueEntry ClassicEntry(TDbConnection& db, const std::string& file_table) {
  TCatalogueEntry e;
  e.Schema = kSchemaClassic;
  e.DataTable = file_table;
  e.FolderTable = file_table + "F";
  e.PathKey = file_table.substr(0, kKeyDigits);
  e.StartLocal = Number(std::string_view(file_table).substr(kKeyDigits, kDateDigits));
  e.Computer = file_table.substr(kKeyDigits + kDateDigits);
  {
    // The smallest path in the folder table is taken as the scanned folder.
    auto rows = db.Query("SELECT MIN(FilePath) FROM " + QuoteTableName(e.FolderTable));
    if (rows->Next()) e.Folder = std::string(rows->Text(0));
  }
  // Directory 0 marks a file: files and folders are counted apart, and bytes and size on disk sum
  // files only.
  auto rows = db.Query(
      "SELECT SUM(CASE WHEN Directory = 0 THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN Directory <> 0 THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN Directory = 0 THEN FileSize ELSE 0 END), "
      "SUM(CASE WHEN Directory = 0 THEN FileSizeDisk ELSE 0 END) FROM " +
      QuoteTableName(file_table));
  if (rows->Next()) {
    e.Files = rows->Int(0);
    e.Folders = rows->Int(1);
    e.Bytes = rows->Int(2);
    e.SizeOnDisk = rows->Int(3);
  }
  return e;
}

void Finish(TCatalogueEntry& e) {
  e.ScanId = NewScanId();
  e.StartUtc = UtcOfLocal(e.StartLocal);
  // -1 means not known: the old tables hold no duration or count of unread folders.
  e.DurationMs = -1;
  e.FoldersNotRead = -1;
}

}  // namespace

int64_t UtcOfLocal(int64_t local) {
  const std::string text = std::to_string(local);
  const std::optional<double> day = DayNumber(text);
  if (!day) return 0;
  // The local time read as UTC, then moved by the zone's offset at that time
  // (twice, so a change of offset in between is followed).
  const int64_t as_utc = static_cast<int64_t>(*day * kSecondsPerDay + 0.5);
  int64_t utc = as_utc;
  // Example in a zone one hour ahead: 12:00 local reads as T; T shows as 13:00 local, so utc moves
  // to T-3600; that shows as 12:00, and the second pass moves nothing.
  for (int i = 0; i < 2; ++i) {
    TDateTime t;
    // A time the platform cannot convert falls back to the local time read as UTC.
    if (!platform::LocalTimeOf(utc, t)) return as_utc;
    const std::string shown = ZeroPad(t.Year, 4) + ZeroPad(t.Month, 2) + ZeroPad(t.Day, 2) +
                              ZeroPad(t.Hour, 2) + ZeroPad(t.Minute, 2) + ZeroPad(t.Second, 2);
    const std::optional<double> shown_day = DayNumber(shown);
    if (!shown_day) return as_utc;
    utc += as_utc - static_cast<int64_t>(*shown_day * kSecondsPerDay + 0.5);
  }
  return utc;
}

TCatalogueFill FillCatalogue(TDbConnection& db, TBackEnd back_end,
                             const std::vector<std::string>& tables,
                             const std::string& system_table_name) {
  const std::set<std::string> names(tables.begin(), tables.end());
  // Case-insensitive lookup in the given listing that returns the listed spelling; EnsureCatalogue
  // uses it too.
  auto find = [&](const std::string& wanted) -> std::optional<std::string> {
    for (const std::string& t : tables)
      if (AsciiEqualNoCase(t, wanted)) return t;
    return std::nullopt;
  };
  EnsureCatalogue(db, back_end, find);
  const bool sums = ListsFleetSums(tables);
  std::set<std::pair<std::string, int64_t>> listed;  // data table, local start
  for (const TCatalogueEntry& e : ReadCatalogue(db)) listed.insert({e.DataTable, e.StartLocal});

  TCatalogueFill fill;
  for (const std::string& t : tables) {
    // A name too short to hold key, date and computer, or not starting with upper-case hex, is no
    // classic scan table.
    if (t.size() <= kKeyDigits + kDateDigits || !IsUpperHex(std::string_view(t).substr(0, kKeyDigits)))
      continue;
    const std::string date = t.substr(kKeyDigits, kDateDigits);
    // A file table without its "F" folder table is skipped.
    if (!IsScanDate(date) || !names.count(t + "F")) continue;
    if (listed.count({t, Number(date)})) {
      ++fill.Present;
      continue;
    }
    TCatalogueEntry e = ClassicEntry(db, t);
    Finish(e);
    AddCatalogueEntry(db, e, sums);
    ++fill.Added;
  }

  const std::optional<std::string> system = find(
      system_table_name.empty() ? TTarveloStructured::kDefaultSystemTable : system_table_name);
  if (!system) return fill;
  std::vector<TCatalogueEntry> scans;
  {
    auto rows = db.Query("SELECT TableName, Folder, Size, Files, Folders, ScanDate FROM " +
                         QuoteTableName(*system) + " ORDER BY ScanDate");
    // The whole listing is read before any per-scan query or insert runs.
    while (rows->Next()) {
      TCatalogueEntry e;
      e.Schema = kSchemaStructured;
      e.SystemTable = *system;
      e.DataTable = std::string(rows->Text(0));
      e.Folder = std::string(rows->Text(1));
      e.Bytes = rows->Int(2);
      e.Files = rows->Int(3);
      e.Folders = rows->Int(4);
      e.StartLocal = rows->Int(5);
      if (listed.count({e.DataTable, e.StartLocal})) {
        ++fill.Present;
        continue;
      }
      scans.push_back(std::move(e));
    }
  }
  for (TCatalogueEntry& e : scans) {
    e.PathKey = PathKey(e.Folder);
    // Stays -1 when the data table is not in the listing.
    e.SizeOnDisk = -1;
    if (const auto data = find(e.DataTable)) {
      // Only this scan's rows count: those whose ScanDate equals its local start.
      auto rows = db.Query("SELECT SUM(FileSizeDisk) FROM " + QuoteTableName(*data) +
                           " WHERE Directory = 0 AND ScanDate = " + std::to_string(e.StartLocal));
      if (rows->Next()) e.SizeOnDisk = rows->Int(0);
    }
    Finish(e);
    AddCatalogueEntry(db, e, sums);
    ++fill.Added;
  }
  return fill;
}
