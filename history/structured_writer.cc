/*
 * Stores a scan in the structured schema: one row per scan in a system table, plus the scan's
 * entry rows in a data table, which is either named by the user or a new one per scan. StoreScan
 * runs every step in one transaction. It settles the table names, finds or creates the system
 * table, claims a free second, then writes the data rows, links, system row and catalogue row in
 * that order. Each step goes to ODBC or to the history database according to FUseODBC, and both
 * paths share InsertSystemRow and InsertData.
 */
#include "history/structured_writer.h"

#include "config/utility.h"
#include "history/entry_rows.h"
#include "history/table_sql.h"
#include "scan/conversions.h"
#include "history/fleet/fleet_figures.h"
#include "scan/scan_details.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

namespace {
// InsertSystemRow binds values 1 to 7 in this column order (TableName through ScanDate) and binds
// nothing for ID, so a reorder here must be matched there.
const std::vector<TColumn> kSystemColumns = {
    {"ID", nullptr, "INTEGER PRIMARY KEY"},
    {"TableName", "VARCHAR (255)", "VARCHAR (1024)"},
    {"Folder", "VARCHAR (1024)", "VARCHAR (1024)"},
    {"SizeString", "VARCHAR(100)", "VARCHAR (100)"},
    {"Size", "BIGINT", "INTEGER"},
    {"Files", "INT", "INTEGER"},
    {"Folders", "INT", "INTEGER"},
    {"ScanDate", "BIGINT", "INTEGER"},
};

const std::vector<TColumn>& DataColumns() {
  // Built once, on the first call. ScanDate comes last so that a shared data table can hold many
  // scans, told apart by ScanDate, and so that InsertData can bind it at the index rows.Bind
  // returns.
  static const std::vector<TColumn> columns = [] {
    std::vector<TColumn> c = EntryColumns(false);
    c.push_back({"ScanDate", "BIGINT", "INTEGER"});
    return c;
  }();
  return columns;
}

// A ScanDateInt that does not parse is stored as 0.
int64_t ScanDateNumber() {
  int64_t value = 0;
  return ParseInt(ScanResult->ScanDateInt, value) ? value : 0;
}

void InsertSystemRow(TDbConnection& db, const std::string& system_table,
                     const std::string& data_table) {
  auto insert = db.Prepare(InsertSql(system_table, kSystemColumns));
  insert->BindText(1, ValidUtf8(data_table));
  insert->BindText(2, ValidUtf8(ScanResult->ScanPath));
  // SizeString holds the readable form of the total and Size holds the byte count.
  insert->BindText(3, ValidUtf8(TConvert::ConvertToUsefulUnit(ScanResult->TotalSize)));
  insert->BindBigInt(4, ScanResult->TotalSize);
  insert->BindInt(5, ScanResult->FileCount);
  insert->BindInt(6, ScanResult->FolderCount);
  insert->BindBigInt(7, ScanDateNumber());
  insert->Execute();
}

// The folder path and name of entry i, for the log.
std::string EntryPath(size_t i) { return ScanResult->FullPath(ScanResult->Files[i]); }
}  // namespace

const std::vector<TColumn>& StructuredSystemColumns() { return kSystemColumns; }
const std::vector<TColumn>& StructuredDataColumns() { return DataColumns(); }

// Path key followed by the date text, so each scan gets its own table. ClaimFreeSecond calls this
// again for every candidate date.
std::string TTarveloStructured::DefaultDataTable(const std::string& scan_path,
                                                 const std::string& scan_date) {
  return PathKey(scan_path, false) + scan_date;
}

void TTarveloStructured::UpdateFolderHistory() {
  StoreScan();
  if (FUseODBC) CloseODBC();
}

void TTarveloStructured::StoreScan() {
  if (FTableNameSystem.empty()) FTableNameSystem = kDefaultSystemTable;
  const bool default_data_table = FTableNameData.empty();
  if (default_data_table)
    FTableNameData = DefaultDataTable(ScanResult->ScanPath, ScanResult->ScanDateInt);
  // An early return inside the body skips the rest of the scan but still reaches ReportStepEnded.
  RunAsOneTransaction([&] {
    if (!CreateNewSystemTable()) {
      TUtility::WriteLnOut(
          "Unable to create new system table, or locate current system table \"" +
          FTableNameSystem + "\".");
      NoteExportFailed();
      return;
    }
    // This must come before the data table is created, because the default table's name depends on
    // the second claimed.
    ClaimFreeSecond(default_data_table);
    if (FTotalsOnly) {
      // Totals only: the system row and the catalogue row, no data table.
      PopulateSystemTable();
      // The catalogue row names FTableNameData even though no data table is made.
      WriteCatalogue(kSchemaStructured, FTableNameData, "", FTableNameSystem);
    } else if (!CreateNewDataTable()) {
      TUtility::WriteLnOut("Unable to create new data table, or locate current data table \"" +
                           FTableNameData + "\".");
      NoteExportFailed();
    } else if (PopulateDataTable()) {
      // The row that announces the scan follows its data rows, so that an
      // export cut short never looks complete.
      WriteLinks(FTableNameData);
      PopulateSystemTable();
      WriteCatalogue(kSchemaStructured, FTableNameData, "", FTableNameSystem);
    }
  });
  ReportStepEnded();
}

// The callback tells ClaimFreeScanDate whether a second is taken. For the default table it is
// taken when a table of that name exists. Otherwise it is taken when a system row of that ScanDate
// already names this table, compared in ASCII upper case. For example, table "Data" and a row
// naming "data" at that second count as taken.
void TTarveloStructured::ClaimFreeSecond(bool default_data_table) {
  auto data_table = [&](const std::string& date) {
    return default_data_table ? DefaultDataTable(ScanResult->ScanPath, date) : FTableNameData;
  };
  ClaimFreeScanDate([&](const std::string& date) {
    const std::string table = data_table(date);
    if (default_data_table && FindTable(table)) return true;
    bool taken = false;
    OnTarget([&](TDbConnection& db) {
      auto rows = db.Query("SELECT TableName FROM " + QuoteTableName(FTableNameSystem) +
                           " WHERE ScanDate = " + date);
      while (!taken && rows->Next()) taken = AsciiUpper(std::string(rows->Text(0))) == AsciiUpper(table);
    });
    return taken;
  });
  // ClaimFreeScanDate may have changed ScanDateInt, so the name is worked out again from it.
  FTableNameData = data_table(ScanResult->ScanDateInt);
}

// An existing table is used with whatever columns it has; the stored
// spelling of its name is used from then on.
bool TTarveloStructured::CreateNewSystemTable() {
  if (FUseODBC) return UseOrCreate(FTableNameSystem, &TTarveloStructured::ODBCCreateNewSystemTable);
  return UseOrCreate(FTableNameSystem, &TTarveloStructured::SQLiteCreateNewSystemTable);
}

bool TTarveloStructured::CreateNewDataTable() {
  if (FUseODBC) return UseOrCreate(FTableNameData, &TTarveloStructured::ODBCCreateNewDataTable);
  return UseOrCreate(FTableNameData, &TTarveloStructured::SQLiteCreateNewDataTable);
}

// A found table gives its stored spelling to tablename, which is a reference to the member field.
// Only a missing table calls the create method through the member pointer.
bool TTarveloStructured::UseOrCreate(std::string& tablename, bool (TTarveloStructured::*create)()) {
  auto find = [&] { return FUseODBC ? ODBCFindTable(tablename) : SQLiteFindTable(tablename); };
  if (std::optional<std::string> found = find()) {
    tablename = *found;
    return true;
  }
  return (this->*create)();
}

bool TTarveloStructured::PopulateSystemTable() {
  // False only when there is no table name; the backend's own result is ignored.
  if (FTableNameSystem.empty()) return false;
  TUtility::WriteLnOut("Populating system table...");
  if (FUseODBC)
    ODBCPopulateSystemTable();
  else
    SQLitePopulateSystemTable();
  return true;
}

// False also when the rows could not go in at all: a scan without its rows
// gets no system row.
bool TTarveloStructured::PopulateDataTable() {
  if (FTableNameData.empty()) return false;
  TUtility::WriteLnOut("Populating data table...");
  if (FUseODBC) return ODBCPopulateDataTable();
  return SQLitePopulateDataTable();
}

// --- ODBC ---

// A failure to list the tables is not caught: it ends the database step.
std::optional<std::string> TTarveloStructured::ODBCFindTable(const std::string& tablename) {
  return Odbc().FindTable(tablename);
}

bool TTarveloStructured::ODBCCreateNewSystemTable() {
  return OdbcCreateTable("ODBCCreateNewSystemTable", FTableNameSystem, kSystemColumns);
}

bool TTarveloStructured::ODBCCreateNewDataTable() {
  return OdbcCreateTable("ODBCCreateNewDataTable", FTableNameData, DataColumns());
}

bool TTarveloStructured::OdbcCreateTable(const char* operation, std::string& tablename,
                                         const std::vector<TColumn>& columns) {
  try {
    Odbc().Execute(CreateTableSql(tablename, columns, TBackEnd::Odbc));
    return true;
  } catch (const std::exception& e) {
    // Another run exporting at the same time may have created the table
    // between the look-up and the create: then it is there to be used.
    if (std::optional<std::string> found = ODBCFindTable(tablename)) {
      tablename = *found;
      return true;
    }
    // The failure is logged, reported and counted against the export, and the scan then gets no
    // system or catalogue row.
    LogOdbcFailure(operation, e);
    ReportError("cannot create the table \"" + tablename + "\": " + e.what());
    NoteExportFailed();
    return false;
  }
}

bool TTarveloStructured::ODBCPopulateSystemTable() {
  return RunOdbc("ODBCPopulateSystemTable",
                 [&] { InsertSystemRow(Odbc(), FTableNameSystem, FTableNameData); });
}

bool TTarveloStructured::ODBCPopulateDataTable() { return InsertData("ODBCPopulateDataTable"); }

// Both backends come here. InsertRows returns how many rows were not stored. With 100 entries, 100
// refused gives false and no system row, while 3 refused gives true. An empty scan counts as
// success.
bool TTarveloStructured::InsertData(const char* operation) {
  TEntryRows rows(*ScanResult);
  const int64_t scan_date = ScanDateNumber();
  const size_t total = ScanResult->Files.size();
  const size_t not_stored = InsertRows(
      operation, FTableNameData, InsertSql(FTableNameData, DataColumns()), total,
      [&](TDbStatement& insert, size_t i) {
        // Called before each entry's bind with the current index.
        ScanResult->PrefetchNameAfter(i);
        const int next = rows.Bind(insert, ScanResult->Files[i], false);
        // ScanDate goes in the slot just after the entry columns that rows.Bind filled.
        insert.BindBigInt(next, scan_date);
      },
      EntryPath);
  return total == 0 || not_stored < total;
}

// --- history database ---

std::optional<std::string> TTarveloStructured::SQLiteFindTable(const std::string& tablename) {
  std::optional<std::string> found;
  // The name is made valid UTF-8 before it is matched, as it is when the table is created and rows
  // are inserted.
  OnHistoryDatabase([&](TSqliteConnection& db) { found = db.FindTable(ValidUtf8(tablename)); });
  return found;
}

bool TTarveloStructured::SQLiteCreateNewSystemTable() {
  // Always returns true once OnHistoryDatabase returns. A failing Execute raises EDatabaseError
  // instead of giving false.
  OnHistoryDatabase([&](TSqliteConnection& db) {
    db.Execute(CreateTableSql(FTableNameSystem, kSystemColumns, TBackEnd::Sqlite));
  });
  return true;
}

bool TTarveloStructured::SQLiteCreateNewDataTable() {
  OnHistoryDatabase([&](TSqliteConnection& db) {
    db.Execute(CreateTableSql(FTableNameData, DataColumns(), TBackEnd::Sqlite));
  });
  return true;
}

bool TTarveloStructured::SQLitePopulateSystemTable() {
  OnHistoryDatabase(
      [&](TSqliteConnection& db) { InsertSystemRow(db, FTableNameSystem, FTableNameData); });
  return true;
}

bool TTarveloStructured::SQLitePopulateDataTable() { return InsertData("SQLitePopulateDataTable"); }
