#include "history/catalogue.h"

#include <algorithm>
#include <utility>

#include "history/table_probe.h"
#include "history/fleet/fleet_sums.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {
// Each folder's scans in time order with their size on disk: the fleet
// report reads its figures from this index alone, without the table's rows.
// (Catalogues made before it have "TarveloScansLatest", the first three
// columns only; the index below is added to them.)
constexpr const char* kCatalogueIndex = "TarveloScansSize";
// PostgreSQL: the same with the UTC day before the time, so each folder's
// last scan of each day is the first of its day read backwards.
constexpr const char* kCatalogueDayIndex = "TarveloScansDay";

std::string CreateIndexSql(const char* name, const std::string& columns, bool if_not_exists) {
  return std::string("CREATE INDEX ") + (if_not_exists ? "IF NOT EXISTS " : "") +
         QuoteTableName(name) + " ON " + QuoteTableName(kCatalogueTable) + " (" + columns + ")";
}

const std::string kIndexColumns = "Computer, Folder, StartUtc, SizeOnDisk";
// Each folder's scans by path key, newest first on reading backwards: keep
// rules read a folder's scans from the newest and stop where the rules end,
// and the growth series finds its folder's rows, without reading the rest.
constexpr const char* kFolderIndex = "TarveloScansFolder";
const std::string kFolderIndexColumns = "PathKey, Computer, StartUtc, StartLocal, ScanId, DetailRemoved";

// The columns in table order; ReadCatalogue selects them in this order too.
const std::vector<TColumn> kColumns = {
    {"ScanId", "VARCHAR (64) NOT NULL UNIQUE", "VARCHAR (64) NOT NULL UNIQUE"},
    {"Computer", "VARCHAR (255)", "VARCHAR (255)"},
    {"Folder", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"PathKey", "VARCHAR (64)", "VARCHAR (64)"},
    {"TableSchema", "VARCHAR (20)", "VARCHAR (20)"},
    {"DataTable", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"FolderTable", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"SystemTable", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"StartUtc", "BIGINT", "INTEGER"},
    {"StartLocal", "BIGINT", "INTEGER"},
    {"DurationMs", "BIGINT", "INTEGER"},
    {"Files", "BIGINT", "INTEGER"},
    {"Folders", "BIGINT", "INTEGER"},
    {"Bytes", "BIGINT", "INTEGER"},
    {"SizeOnDisk", "BIGINT", "INTEGER"},
    {"FoldersNotRead", "BIGINT", "INTEGER"},
    {"DriveTotal", "BIGINT", "INTEGER"},
    {"DriveFree", "BIGINT", "INTEGER"},
    {"ProgramVersion", "VARCHAR (40)", "VARCHAR (40)"},
    {kDetailRemovedColumn, "BIGINT", "INTEGER"},
    // The drive and the full host name; added to older tables (see below).
    {"DriveId", "VARCHAR (255)", "VARCHAR (255)"},
    {"MountPoint", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"HostName", "VARCHAR (255)", "VARCHAR (255)"},
    // The scan as du counts it; added to older tables (see below).
    {"DuBytes", "BIGINT", "INTEGER"},
    {"DuSizeOnDisk", "BIGINT", "INTEGER"},
};
constexpr size_t kDriveColumnsFrom = 20;  // DriveId, MountPoint and HostName
constexpr size_t kDuColumnsFrom = 23;     // DuBytes and DuSizeOnDisk

// A catalogue made before the column existed has every scan's detail;
// NULL reads as 0.
bool HasDetailColumn(TDbConnection& db) { return HasColumns(db, kCatalogueTable, kDetailRemovedColumn); }
}  // namespace

const std::vector<TColumn>& CatalogueColumns() { return kColumns; }

std::vector<TColumn> EarlierCatalogueColumns() {
  return std::vector<TColumn>(kColumns.begin(), kColumns.begin() + kDuColumnsFrom);
}

TFindTable ListedFirst(std::vector<std::string> tables, TFindTable fresh) {
  return [tables = std::move(tables), fresh = std::move(fresh)](const std::string& name) {
    for (const std::string& t : tables)
      if (AsciiEqualNoCase(t, name)) return std::optional<std::string>(t);
    return fresh(name);
  };
}

void EnsureDetailColumn(TDbConnection& db, TBackEnd back_end) {
  if (HasDetailColumn(db)) return;
  try {
    db.Execute("ALTER TABLE " + QuoteTableName(kCatalogueTable) + " ADD COLUMN " +
               kDetailRemovedColumn + " " + (back_end == TBackEnd::Odbc ? "BIGINT" : "INTEGER"));
  } catch (const EDatabaseError&) {
    // Another run added it meanwhile.
    if (!HasDetailColumn(db)) throw;
    return;
  }
  try {
    db.Execute(CreateIndexSql(kFolderIndex, kFolderIndexColumns, false));
  } catch (const EDatabaseError& e) {
    LogDebug(std::string("catalogue index not added: ") + e.what());
  }
}

// --- the drive and host name columns ---
// A catalogue made before them reads their values as empty: not known.
bool HasDriveColumns(TDbConnection& db) {
  return HasColumns(db, kCatalogueTable, "DriveId, MountPoint, HostName");
}

namespace {
// Adds columns `from` to `to` of kColumns; another run adding them
// meanwhile is no failure.
void AddColumns(TDbConnection& db, TBackEnd back_end, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const TColumn& c = kColumns[i];
    try {
      db.Execute("ALTER TABLE " + QuoteTableName(kCatalogueTable) + " ADD COLUMN " + c.Name + " " +
                 (back_end == TBackEnd::Odbc ? c.OdbcType : c.SqliteType));
    } catch (const EDatabaseError&) {
      // Checked once all are tried.
    }
  }
}
}  // namespace

void EnsureDriveColumns(TDbConnection& db, TBackEnd back_end) {
  if (HasDriveColumns(db)) return;
  AddColumns(db, back_end, kDriveColumnsFrom, kDuColumnsFrom);
  if (!HasDriveColumns(db)) throw EDatabaseError("cannot add the drive columns to the catalogue");
}
// ---

// --- du's figures of the scan ---
// A catalogue made before them reads NULL: the files' figures stand in.
bool HasDuColumns(TDbConnection& db) { return HasColumns(db, kCatalogueTable, "DuBytes, DuSizeOnDisk"); }

void EnsureDuColumns(TDbConnection& db, TBackEnd back_end) {
  if (HasDuColumns(db)) return;
  AddColumns(db, back_end, kDuColumnsFrom, kColumns.size());
  if (!HasDuColumns(db)) throw EDatabaseError("cannot add du's figures to the catalogue");
}

std::string DuOrFilesSql(const std::string& du_column, const std::string& files_column) {
  return "(CASE WHEN " + du_column + " >= 0 THEN " + du_column + " ELSE " + files_column + " END)";
}
// ---

namespace {
void EnsureLaterColumns(TDbConnection& db, TBackEnd back_end) {
  EnsureDetailColumn(db, back_end);
  EnsureDriveColumns(db, back_end);
  EnsureDuColumns(db, back_end);
}
}  // namespace

void EnsureCatalogue(TDbConnection& db, TBackEnd back_end, const TFindTable& find) {
  EnsureTopFoldersTable(db, back_end, find);
  if (find(kCatalogueTable)) {
    EnsureLaterColumns(db, back_end);
    return;
  }
  try {
    db.Execute(CreateTableSql(kCatalogueTable, kColumns, back_end));
  } catch (const EDatabaseError&) {
    if (find(kCatalogueTable)) {
      EnsureLaterColumns(db, back_end);
      return;
    }
    throw;
  }
  db.Execute(CreateIndexSql(kCatalogueIndex, kIndexColumns, false));
  db.Execute(CreateIndexSql(kFolderIndex, kFolderIndexColumns, false));
  for (const char* sums : {kFolderSumsTable, kFleetDaysTable})
    if (const auto table = find(sums)) db.Execute("DELETE FROM " + QuoteTableName(*table));
}

void AddCatalogueIndexes(TDbConnection& db, TCatalogueDbms dbms) {
  std::vector<std::string> statements;
  const bool if_not_exists = dbms != TCatalogueDbms::Other;
  statements.push_back(CreateIndexSql(kCatalogueIndex, kIndexColumns, if_not_exists));
  statements.push_back(CreateIndexSql(kFolderIndex, kFolderIndexColumns, if_not_exists));
  if (dbms == TCatalogueDbms::PostgreSql)
    statements.push_back(CreateIndexSql(
        kCatalogueDayIndex,
        "Computer, Folder, (StartUtc / " + std::to_string(kSecondsPerDay) + "), StartUtc, SizeOnDisk",
        true));
  for (const std::string& sql : statements) {
    try {
      db.Execute(sql);
    } catch (const EDatabaseError& e) {
      LogDebug(std::string("catalogue index not added: ") + e.what());
    }
  }
}

void InsertCatalogueEntry(TDbConnection& db, const TCatalogueEntry& e) {
  auto insert = db.Prepare(InsertSql(kCatalogueTable, kColumns));
  int i = 0;
  for (const std::string* text : {&e.ScanId, &e.Computer, &e.Folder, &e.PathKey, &e.Schema,
                                  &e.DataTable, &e.FolderTable, &e.SystemTable})
    insert->BindText(++i, ValidUtf8(*text));
  for (int64_t value : {e.StartUtc, e.StartLocal, e.DurationMs, e.Files, e.Folders, e.Bytes,
                        e.SizeOnDisk, e.FoldersNotRead, e.DriveTotal, e.DriveFree})
    insert->BindBigInt(++i, value);
  insert->BindText(++i, ValidUtf8(e.Version));
  insert->BindBigInt(++i, e.DetailRemoved);
  for (const std::string* text : {&e.DriveId, &e.MountPoint, &e.HostName})
    insert->BindText(++i, ValidUtf8(*text));
  insert->BindBigInt(++i, e.DuBytes);
  insert->BindBigInt(++i, e.DuSizeOnDisk);
  insert->Execute();
  InsertTopFolders(db, e.ScanId, e.TopFolders);
}

void AddCatalogueEntry(TDbConnection& db, const TCatalogueEntry& entry, bool sums) {
  std::optional<TFleetSumsStep> step;
  if (sums) {
    try {
      step = PrepareFleetSums(db, entry);
    } catch (const EDatabaseError& e) {
      LogDebug(std::string("fleet sums not read: ") + e.what());
    }
  }
  if (!step) {
    InsertCatalogueEntry(db, entry);
    return;
  }
  bool inserted = false;
  try {
    db.RunInTransaction([&] {
      InsertCatalogueEntry(db, entry);
      inserted = true;
      AddToFleetSums(db, entry, *step);
    });
    return;
  } catch (const EDatabaseError& e) {
    if (!inserted) throw;
    LogDebug(std::string("fleet sums not updated: ") + e.what());
  }
  db.RunInTransaction([&] { InsertCatalogueEntry(db, entry); });
}

std::string ScanIdLiteral(const std::string& scan_id) {
  if (scan_id.empty() || scan_id.size() > 64) throw EDatabaseError("invalid scan identifier");
  for (char c : scan_id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      throw EDatabaseError("invalid scan identifier \"" + PrintableText(scan_id) + "\"");
  return "'" + scan_id + "'";
}

bool CatalogueHolds(TDbConnection& db, const std::string& scan_id) {
  auto rows = db.Query("SELECT COUNT(*) FROM " + QuoteTableName(kCatalogueTable) +
                       " WHERE ScanId = " + ScanIdLiteral(scan_id));
  return rows->Next() && rows->Int(0) > 0;
}

std::vector<TCatalogueEntry> ReadCatalogue(TDbConnection& db, const TSql& where) {
  const bool detail_column = HasDetailColumn(db);
  const bool drive_columns = HasDriveColumns(db);
  const bool du_columns = drive_columns && HasDuColumns(db);
  std::string names;
  for (size_t k = 0; k < kColumns.size(); ++k) {
    const TColumn& c = kColumns[k];
    if ((detail_column || std::string(c.Name) != kDetailRemovedColumn) &&
        (drive_columns || k < kDriveColumnsFrom) && (du_columns || k < kDuColumnsFrom))
      names += std::string(names.empty() ? "" : ", ") + c.Name;
  }
  auto rows = db.Query("SELECT " + names + " FROM " + QuoteTableName(kCatalogueTable) +
                       (where.Text.empty() ? TSql() : " WHERE " + where) + " ORDER BY StartUtc, ScanId");
  std::vector<TCatalogueEntry> out;
  while (rows->Next()) {
    TCatalogueEntry e;
    int i = 0;
    for (std::string* text : {&e.ScanId, &e.Computer, &e.Folder, &e.PathKey, &e.Schema,
                              &e.DataTable, &e.FolderTable, &e.SystemTable})
      *text = std::string(rows->Text(i++));
    for (int64_t* value : {&e.StartUtc, &e.StartLocal, &e.DurationMs, &e.Files, &e.Folders,
                           &e.Bytes, &e.SizeOnDisk, &e.FoldersNotRead, &e.DriveTotal, &e.DriveFree})
      *value = rows->Int(i++);
    e.Version = std::string(rows->Text(i++));
    if (detail_column) e.DetailRemoved = rows->Int(i++);
    if (drive_columns)
      for (std::string* text : {&e.DriveId, &e.MountPoint, &e.HostName})
        *text = std::string(rows->Text(i++));
    if (du_columns)
      for (int64_t* value : {&e.DuBytes, &e.DuSizeOnDisk}) {
        // NULL: a row added by an older version.
        *value = rows->Text(i).empty() ? -1 : rows->Int(i);
        ++i;
      }
    out.push_back(std::move(e));
  }
  return out;
}

bool MarkDetailRemoved(TDbConnection& db, const std::string& scan_id, int64_t when) {
  const int64_t changed = db.ExecuteCounted(
      "UPDATE " + QuoteTableName(kCatalogueTable) + " SET " + kDetailRemovedColumn + " = " +
      std::to_string(when) + " WHERE ScanId = " + ScanIdLiteral(scan_id) + " AND (" +
      kDetailRemovedColumn + " IS NULL OR " + kDetailRemovedColumn + " = 0)");
  return changed != 0;
}

int64_t DetailRemovedAt(const TCatalogueEntry& scan, int64_t now) {
  return std::max(now, std::max<int64_t>(1, scan.StartUtc) + 1);
}

void MarkStoredAsTotals(TCatalogueEntry& scan) { scan.DetailRemoved = std::max<int64_t>(1, scan.StartUtc); }

bool StoredAsTotals(const TCatalogueEntry& scan) {
  return scan.DetailRemoved != 0 && scan.DetailRemoved == std::max<int64_t>(1, scan.StartUtc);
}
