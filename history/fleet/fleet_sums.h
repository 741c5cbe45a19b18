#pragma once
// Running totals kept beside the scan catalogue, so that the fleet report
// reads a row per folder and per day however long the history is:
//   "TarveloFolderSums": per computer and scanned folder the number of scans,
//     the first and the latest, and the least-squares sums of size on disk
//     over days, both counted from the folder's origin (one of its scans, so
//     the sums stay small and keep their precision);
//   "TarveloFleetDays": per UTC day each folder's last scan of that day (of
//     scans in one second the largest), summed, and the number of folders.
// A scan is added in the transaction that adds its catalogue row, and only
// then. The fleet report makes the tables on first use, and builds them
// again from the catalogue whenever they do not account for every scan in
// it (a writer of an older version adds catalogue rows only).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/database_connection.h"
#include "history/table_sql.h"
#include "history/fleet/fleet_figures.h"

constexpr const char* kFolderSumsTable = "TarveloFolderSums";
constexpr const char* kFleetDaysTable = "TarveloFleetDays";

// One folder's scans added up; x counts days from OriginUtc, y bytes from
// OriginSize. Kept in extended precision while adding up: a rate takes
// differences of large sums.
struct TFleetFolderSums {
  std::string Computer, Folder;
  int64_t Scans = 0;
  int64_t FirstUtc = 0, LatestUtc = 0;
  int64_t OriginUtc = 0, OriginSize = 0;
  long double X = 0, Y = 0, XX = 0, XY = 0;
  int64_t ScanDays = 0;  // UTC days with a scan
};
// A scan's size on disk as the sums count it: du's figure where the
// catalogue row has one, else the files' (a scan of an earlier version).
int64_t FleetSize(const TCatalogueEntry& e);
// True when the store's tables (one listing) hold both.
bool ListsFleetSums(const std::vector<std::string>& tables);

// What adding one scan changes in the day's totals.
struct TFleetSumsStep {
  int64_t Day = 0;
  int64_t DaySize = 0;     // added to the day's size on disk
  int64_t DayFolders = 0;  // 1 when the folder had no scan that day yet
};

// Reads what the scan changes, and makes the rows it adds to where they
// are missing; nothing when the store keeps no sums. Runs before the
// transaction of the scan's catalogue row, so that a row another computer
// made meanwhile is no failure.
std::optional<TFleetSumsStep> PrepareFleetSums(TDbConnection& db, const TCatalogueEntry& e);
// Adds the scan; in the transaction of its catalogue row, after the row.
void AddToFleetSums(TDbConnection& db, const TCatalogueEntry& e, const TFleetSumsStep& step);

// Sums made before the ScanDays column lack it; the report adds it (and
// builds the sums again).
bool HasScanDays(TDbConnection& db);
void AddScanDays(TDbConnection& db, TBackEnd back_end);
// Makes the two tables, empty.
void CreateFleetSums(TDbConnection& db, TBackEnd back_end);
// Empties the tables and puts these totals in.
void StoreFleetSums(TDbConnection& db, const std::vector<TFleetFolderSums>& folders,
                    const std::map<int64_t, TFleetDay>& days);
// Builds them again from every scan of the catalogue, added up in this
// process in one pass (the history database's way: SQLite hands over each
// row as cheaply as it would group it). `du`: the catalogue has du's columns.
void BuildFleetSums(TDbConnection& db, bool du);

struct TTotalsOrigin {
  int64_t Utc = 0, Size = 0;
};
// Reads the catalogue once, in its index's order (each folder's scans
// oldest first), and hands `folder` each folder's totals; the origin is
// `origin` when given, else the folder's first scan. `days` gets each
// folder's last scan of each day from `since` on, summed. Memory holds one
// folder and the days. Sizes are FleetSize's (`du`: the catalogue has du's columns).
void AddUpCatalogue(TDbConnection& db, std::optional<TTotalsOrigin> origin, int64_t since, bool du,
                    const std::function<void(const TFleetFolderSums&)>& folder,
                    std::map<int64_t, TFleetDay>& days);
