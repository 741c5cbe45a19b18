#pragma once
// Database export in the structured schema: one system table with a row per
// scan, and the scan's entries in a data table whose rows carry the scan
// date, a new table per scan unless a shared one is named.
#include <optional>
#include <string>
#include <vector>

#include "history/database_writer.h"
#include "history/table_sql.h"

class TTarveloStructured : public TDatabaseWriter {
 public:
  std::string FTableNameSystem;
  std::string FTableNameData;

  bool CreateNewSystemTable();
  bool CreateNewDataTable();
  bool PopulateSystemTable();
  bool PopulateDataTable();
  // The whole database step of a run.
  void UpdateFolderHistory();
  // The scan's tables and catalogue row alone.
  void StoreScan();

  static constexpr const char* kDefaultSystemTable = "QuorvaneSystem";
  // The path's digest without upper-casing, then the scan date.
  static std::string DefaultDataTable(const std::string& scan_path, const std::string& scan_date);

 private:
  // A scan started in the same second as a stored scan moves to the next
  // free second: one that has no row in the system table for this data table
  // and, with the default data-table name, no data table of that name. The
  // default name follows the new second.
  void ClaimFreeSecond(bool default_data_table);
  bool ODBCCreateNewSystemTable();
  bool ODBCCreateNewDataTable();
  bool ODBCPopulateSystemTable();
  bool ODBCPopulateDataTable();
  bool SQLiteCreateNewSystemTable();
  bool SQLiteCreateNewDataTable();
  bool SQLitePopulateSystemTable();
  bool SQLitePopulateDataTable();
  // The table of this name, a name that differs only in letter case
  // included, spelt as it is stored; nothing when there is none.
  std::optional<std::string> ODBCFindTable(const std::string& tablename);
  std::optional<std::string> SQLiteFindTable(const std::string& tablename);
  // Finds the table and takes its stored spelling into `tablename`, or
  // creates it with `create`.
  bool UseOrCreate(std::string& tablename, bool (TTarveloStructured::*create)());
  bool OdbcCreateTable(const char* operation, std::string& tablename,
                       const std::vector<TColumn>& columns);
  // The data rows through either back end; false when none could go in.
  bool InsertData(const char* operation);
};

// The columns of the system table and of the data table.
const std::vector<TColumn>& StructuredSystemColumns();
const std::vector<TColumn>& StructuredDataColumns();

// The run's database writer with /dbstructured; null otherwise.
extern TTarveloStructured* StructuredWriter;
