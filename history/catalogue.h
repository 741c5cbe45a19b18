#pragma once
// The scan catalogue: one table, "TarveloScans", with a row per stored scan of
// every computer, written beside the scan's own tables of either schema, in
// the history database or an ODBC data source. It names each scan's tables,
// so nothing needs to list or sum the tables of thousands of scans.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/database_connection.h"
#include "history/table_sql.h"
#include "history/fleet/fleet_figures.h"

constexpr const char* kCatalogueTable = "TarveloScans";
// The column that says a scan's detail is gone (see TCatalogueEntry).
constexpr const char* kDetailRemovedColumn = "DetailRemoved";

const std::vector<TColumn>& CatalogueColumns();
// Those a catalogue written by an earlier version has as well: the ones
// added since (du's figures) are added by the next write.
std::vector<TColumn> EarlierCatalogueColumns();

// The table's stored spelling when the store has it, nothing otherwise.
using TFindTable = std::function<std::optional<std::string>(const std::string&)>;
// Looks in `tables` (one listing of the store's tables) first, and asks
// `fresh` only for a name not listed there.
TFindTable ListedFirst(std::vector<std::string> tables, TFindTable fresh);

// Creates the table and its index when the store has none (and the table
// of its scans' top-level folders, history/top_folder_figures.h), and adds the
// DetailRemoved column to a table made before it existed (and empties
// fleet sums left from a catalogue dropped since). A create that fails
// because another computer created the table meanwhile is no failure.
void EnsureCatalogue(TDbConnection& db, TBackEnd back_end, const TFindTable& find);
// Adds the DetailRemoved column to a catalogue made before it existed.
void EnsureDetailColumn(TDbConnection& db, TBackEnd back_end);
// The drive (DriveId, MountPoint) and full host name (HostName) columns:
// whether the catalogue has them, and adding them to one made before them.
bool HasDriveColumns(TDbConnection& db);
void EnsureDriveColumns(TDbConnection& db, TBackEnd back_end);
// du's figures of the scan (DuBytes, DuSizeOnDisk): whether the catalogue
// has them, and adding them to one made before them. Rows written before
// hold NULL, and a row catalogued from old tables -1: not known.
bool HasDuColumns(TDbConnection& db);
void EnsureDuColumns(TDbConnection& db, TBackEnd back_end);
// The SQL value of a scan's figure as du counts it where the row holds one,
// else of the files alone: `du_column` where it is 0 or more, else
// `files_column`.
std::string DuOrFilesSql(const std::string& du_column, const std::string& files_column);
// The database behind a store, where the fleet report reads it differently.
enum class TCatalogueDbms { Sqlite, PostgreSql, Other };
// Adds the indexes the fleet report and the keep rules read to a catalogue
// made before they existed (PostgreSQL gets one more). Never fails: a store that refuses one
// (it is there already, the user may not create indexes, the store is
// read-only) keeps the catalogue as it is, and the report only takes longer.
void AddCatalogueIndexes(TDbConnection& db, TCatalogueDbms dbms);
void InsertCatalogueEntry(TDbConnection& db, const TCatalogueEntry& entry);
// Adds the scan's row and, where the store keeps them and `sums` is true,
// adds the scan to the fleet sums in the same transaction (through ODBC a
// transaction of its own; in the history database within the caller's).
// The sums follow from the catalogue: when they cannot be added the row
// goes in alone, and the fleet report builds them again. A row the
// catalogue refuses (a scan it holds already) raises EDatabaseError and
// changes nothing.
void AddCatalogueEntry(TDbConnection& db, const TCatalogueEntry& entry, bool sums = true);
// True when the catalogue holds a scan of this identifier.
bool CatalogueHolds(TDbConnection& db, const std::string& scan_id);
// The rows of the catalogue `where` selects ("" for all), oldest first.
std::vector<TCatalogueEntry> ReadCatalogue(TDbConnection& db, const TSql& where = TSql());
// The scan identifier as an SQL literal; identifiers hold hexadecimal
// digits only, anything else is refused.
std::string ScanIdLiteral(const std::string& scan_id);
// Notes that the scan's detail is gone, as of `when` (UTC seconds). False
// when the catalogue says so already (another run removed it first): the
// claim that keeps two runs from removing one scan twice.
bool MarkDetailRemoved(TDbConnection& db, const std::string& scan_id, int64_t when);
// When a scan's detail is noted removed at `now`: never the scan's own start
// second, which marks a scan stored as totals only.
int64_t DetailRemovedAt(const TCatalogueEntry& scan, int64_t now);
// A scan stored as totals only (/sqlite:totals, /odbc:totals) is noted as
// its detail gone at its own start. It never had detail, so keep rules
// neither count it nor remove anything of it.
void MarkStoredAsTotals(TCatalogueEntry& scan);
bool StoredAsTotals(const TCatalogueEntry& scan);
