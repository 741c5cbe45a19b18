/*
 * Keeps the per-top-folder du figures of each scan in TarveloTopFolders. TopFolderFigures turns
 * the TopLevelAsDu totals into rows, and EnsureTopFoldersTable makes the table and its ScanId
 * index when `find` reports none. MayAddTopFolders probes insert rights without adding a row.
 * InsertTopFolders binds each figure in kColumns order, while ReadTopFolders and DeleteTopFolders
 * select by a ScanId literal that ScanIdValue has checked.
 */
#include "history/top_folder_figures.h"

#include "platform/platform.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {
// Every column has both types, so InsertSql names all five and the bind positions 1 to 5 follow
// this order.
const std::vector<TColumn> kColumns = {
    {"ScanId", "VARCHAR (64) NOT NULL", "VARCHAR (64) NOT NULL"},
    {"Name", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"Files", "BIGINT", "INTEGER"},
    {"DuBytes", "BIGINT", "INTEGER"},
    {"DuSizeOnDisk", "BIGINT", "INTEGER"},
};

// Scan identifiers are hexadecimal digits; anything else is refused.
std::string ScanIdValue(const std::string& scan_id) {
  // Only 0-9 and a-f pass, upper case included among the refused characters, so the identifier can
  // go between single quotes as a literal.
  for (char c : scan_id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      throw EDatabaseError("invalid scan identifier \"" + PrintableText(scan_id) + "\"");
  return "'" + scan_id + "'";
}
}  // namespace

std::vector<TTopFolderFigure> TopFolderFigures(const TScanDetails& scan, const TFolderTotals& totals) {
  const std::vector<TFolderTotal> tops = TopLevelAsDu(scan, totals);
  std::vector<TTopFolderFigure> out;
  for (size_t i = 0; i < tops.size(); ++i) {
    TTopFolderFigure f;
    // Entry 0 is the scanned folder's own files; any other entry takes its name from RootFolders
    // at the same index, so the two lists must line up.
    f.Name = i == 0 ? std::string(1, platform::kPathDelim) : ValidUtf8(scan.RootFolders[i].Name);
    f.Files = tops[i].Files;
    f.DuBytes = tops[i].SizeAsDu();
    f.DuSizeOnDisk = tops[i].SizeOnDiskAsDu();
    out.push_back(std::move(f));
  }
  return out;
}

void EnsureTopFoldersTable(TDbConnection& db, TBackEnd back_end,
                           const std::function<std::optional<std::string>(const std::string&)>& find) {
  // `find` matches whatever the stored spelling is, so an existing table in any letter case skips
  // creation.
  if (find(kTopFoldersTable)) return;
  try {
    db.Execute(CreateTableSql(kTopFoldersTable, kColumns, back_end));
  } catch (const EDatabaseError& e) {
    // Made meanwhile, or the user may not create tables: the scans then go
    // without their folders' figures.
    if (!find(kTopFoldersTable)) LogDebug(std::string("top-level folders' table not made: ") + e.what());
    return;
  }
  // The index is tried only after the CREATE TABLE succeeded; a failure here is logged and the
  // table stays usable.
  try {
    db.Execute("CREATE INDEX " + QuoteTableName("TarveloTopFoldersScan") + " ON " +
               QuoteTableName(kTopFoldersTable) + " (ScanId)");
  } catch (const EDatabaseError& e) {
    LogDebug(std::string("top-level folders' index not made: ") + e.what());
  }
}

bool MayAddTopFolders(TDbConnection& db, const std::string& table) {
  try {
    // The SELECT yields no row, so the statement needs insert rights yet changes nothing.
    db.Execute("INSERT INTO " + QuoteTableName(table) + " (Name) SELECT NULL WHERE 1 = 0");
    return true;
  } catch (const EDatabaseError& e) {
    LogDebug(std::string("top-level folders' figures not stored: ") + e.what());
    return false;
  }
}

void InsertTopFolders(TDbConnection& db, const std::string& scan_id, const std::vector<TTopFolderFigure>& figures) {
  // No figures means no statement is prepared.
  if (figures.empty()) return;
  auto insert = db.Prepare(InsertSql(kTopFoldersTable, kColumns));
  for (const TTopFolderFigure& f : figures) {
    insert->BindText(1, scan_id);
    insert->BindText(2, ValidUtf8(f.Name));
    insert->BindBigInt(3, f.Files);
    insert->BindBigInt(4, f.DuBytes);
    insert->BindBigInt(5, f.DuSizeOnDisk);
    insert->Execute();
  }
}

std::vector<TTopFolderFigure> ReadTopFolders(TDbConnection& db, const std::string& table, const std::string& scan_id) {
  auto rows = db.Query("SELECT Name, Files, DuBytes, DuSizeOnDisk FROM " + QuoteTableName(table) +
                       " WHERE ScanId = " + ScanIdValue(scan_id));
  std::vector<TTopFolderFigure> out;
  while (rows->Next()) out.push_back({std::string(rows->Text(0)), rows->Int(1), rows->Int(2), rows->Int(3)});
  return out;
}

void DeleteTopFolders(TDbConnection& db, const std::string& table, const std::string& scan_id) {
  db.Execute("DELETE FROM " + QuoteTableName(table) + " WHERE ScanId = " + ScanIdValue(scan_id));
}
