#pragma once
// du's figures of each top-level folder of a stored scan, and of what lies
// directly in the scanned folder, kept in the table "TarveloTopFolders"
// beside the scan catalogue (a row per folder, by the catalogue's ScanId),
// so that the growth report compares a scan's top-level folders with the
// current scan's as du counts them. A scan catalogued without such rows (by
// an earlier version, or from old tables) has the files' figures only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/database_connection.h"
#include "history/table_sql.h"
#include "scan/folder_totals.h"

constexpr const char* kTopFoldersTable = "TarveloTopFolders";

struct TTopFolderFigure {
  // The folder's name made valid UTF-8, as the history keeps names; the
  // path delimiter alone for the scanned folder's own files and space.
  std::string Name;
  int64_t Files = 0;  // file names below it
  int64_t DuBytes = 0, DuSizeOnDisk = 0;
};

// The current scan's figures (TopLevelAsDu), by the names above.
std::vector<TTopFolderFigure> TopFolderFigures(const TScanDetails& scan, const TFolderTotals& totals);

// Makes the table where the store has none (`find` gives a table's stored
// spelling). Never fails: another run making it meanwhile, or a user who
// may not create tables, leaves the store as it is (ask `find` after).
void EnsureTopFoldersTable(TDbConnection& db, TBackEnd back_end,
                           const std::function<std::optional<std::string>(const std::string&)>& find);
// Whether the user may add rows to the table: one made by another user
// after this one's rights were granted may refuse them, and the scan's
// catalogue row then goes without its folders' figures. Touches no row.
bool MayAddTopFolders(TDbConnection& db, const std::string& table);
void InsertTopFolders(TDbConnection& db, const std::string& scan_id, const std::vector<TTopFolderFigure>& figures);
// The rows of one scan; empty when none are stored.
std::vector<TTopFolderFigure> ReadTopFolders(TDbConnection& db, const std::string& table, const std::string& scan_id);
void DeleteTopFolders(TDbConnection& db, const std::string& table, const std::string& scan_id);
