#pragma once
// Database export in the classic schema: every scan becomes a folder table
// (one row per folder visited) and a file table (one row per entry), named by
// the path key, the scan date and the computer, in the history database or an
// ODBC data source. In the history database the step is one transaction.
// Also writes the folder-history record and, when asked,
// the scan-history entry.
#include <string>
#include <vector>

#include "history/database_writer.h"
#include "history/table_sql.h"

class TTarveloQuorvane : public TDatabaseWriter {
 public:
  std::string FTableNameFile;
  std::string FTableNameFolder;

  bool CreateNewFolderTable(const std::string& tablename);
  bool CreateNewFileTable(const std::string& tablename);
  bool PopulateFolderTable(const std::string& tablename);
  bool PopulateFileTable(const std::string& tablename);
  // The whole database step of a run.
  void UpdateFolderHistory(bool aUpdateScanHistory);
  // The scan's tables and catalogue row, then the folder's history record
  // when asked (never a record without its scan); false when the scan was
  // not stored.
  bool StoreScan(bool with_history_record);

 private:
  // A scan started in the same second as a stored scan of this folder (its
  // tables, or its record in the folder-history file) moves to the next
  // free second, with its two table names when it has tables.
  void ClaimFreeScanSecond(bool with_tables);
  bool ODBCCreateNewFolderTable(const std::string& tablename);
  bool ODBCCreateNewFileTable(const std::string& tablename);
  bool ODBCPopulateFolderTable(const std::string& tablename);
  bool ODBCPopulateFileTable(const std::string& tablename);
  void SQLiteCreateNewFolderTable(const std::string& tablename);
  void SQLiteCreateNewFileTable(const std::string& tablename);
  void SQLitePopulateFolderTable(const std::string& tablename);
  void SQLitePopulateFileTable(const std::string& tablename);
  // The entry rows of the file table, through either back end.
  void InsertEntries(const char* operation, const std::string& tablename);
};

// The columns of the folder table and of the file table.
const std::vector<TColumn>& ClassicFolderColumns();
const std::vector<TColumn>& ClassicFileColumns();

// The run's database writer when the classic schema is used; null otherwise.
extern TTarveloQuorvane* ClassicWriter;
