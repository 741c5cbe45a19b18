#include "history/classic_writer.h"

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/qv_windows.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "history/entry_rows.h"
#include "history/folder_history.h"
#include "history/growth/recent_history.h"
#include "history/scan_history.h"
#include "history/table_names.h"
#include "history/table_sql.h"
#include "history/fleet/fleet_figures.h"
#include "scan/scan_details.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

#include <set>

namespace {
const std::vector<TColumn> kFolderColumns = {
    {"ID", nullptr, "INTEGER PRIMARY KEY"},
    {"FilePath", "VARCHAR (1024)", "VARCHAR (1024)"},
};
const std::vector<TColumn>& FileColumns() {
  static const std::vector<TColumn> columns = EntryColumns(true);
  return columns;
}

// Binds folder after folder, in order: each path is built from the one
// before.
struct TFolderBinder {
  TFolderPathBuilder Paths{ScanResult->Folders};
  void operator()(TDbStatement& insert, size_t i) { insert.BindText(1, ValidUtf8(Paths.Path(i))); }
};

std::string FolderPath(size_t i) { return ScanResult->Folders.Path(i); }

// The folder path and name of entry i, for the log.
std::string EntryPath(size_t i) { return ScanResult->FullPath(ScanResult->Files[i]); }
}  // namespace

bool TTarveloQuorvane::CreateNewFolderTable(const std::string& tablename) {
  if (tablename.empty()) {
    LogError("CreateNewFolderTable tablename cannot be blank!");
    return false;
  }
  // A failed ODBC create is only logged: the rows still go into a table of
  // that name if one exists.
  if (FUseODBC)
    ODBCCreateNewFolderTable(tablename);
  else
    SQLiteCreateNewFolderTable(tablename);
  return true;
}

bool TTarveloQuorvane::CreateNewFileTable(const std::string& tablename) {
  if (tablename.empty()) {
    LogError("CreateNewFileTable tablename cannot be blank!");
    return false;
  }
  if (FUseODBC)
    ODBCCreateNewFileTable(tablename);
  else
    SQLiteCreateNewFileTable(tablename);
  return true;
}

bool TTarveloQuorvane::PopulateFolderTable(const std::string& tablename) {
  if (tablename.empty()) return false;
  TUtility::WriteLnOut("Populating folder table...");
  if (FUseODBC)
    ODBCPopulateFolderTable(tablename);
  else
    SQLitePopulateFolderTable(tablename);
  return true;
}

bool TTarveloQuorvane::PopulateFileTable(const std::string& tablename) {
  if (tablename.empty()) return false;
  TUtility::WriteLnOut("Populating file table...");
  if (FUseODBC)
    ODBCPopulateFileTable(tablename);
  else
    SQLitePopulateFileTable(tablename);
  return true;
}

namespace {
// Rolls back the rows of a scan whose folder-history file cannot take a record.
struct THistoryRecordNotWritten {};
}  // namespace

bool TTarveloQuorvane::StoreScan(bool with_history_record) {
  const std::string computer = TQvWindows::GetComputerNetName();
  // The folder's history record is appended only once the scan is in the
  // store (after the commit): a run killed at any point never leaves a
  // record of a scan the store does not hold. Killed between the commit
  // and the append (or the append failing then), the store holds a scan
  // the history file leaves out, the lesser harm: the folder's series lacks
  // a point. A file that cannot take a record at all is found before the
  // commit, and the scan is then not stored either.
  bool complete = false;
  bool record_refused = false;
  try {
    auto check_record = [&] {
      complete = true;
      if (with_history_record &&
          !FolderHistoryRefusal(*ScanResult, SystemInfo->UsersPath, computer).empty()) {
        AppendFolderHistory(*ScanResult, SystemInfo->UsersPath, computer);  // says why it cannot
        record_refused = true;
        if (!FUseODBC) throw THistoryRecordNotWritten();
      }
    };
    RunAsOneTransaction([&] {
      ClaimFreeScanSecond(!FTotalsOnly);
      if (FTotalsOnly) {
        // Totals only: no tables, and a catalogue row that names none.
        WriteCatalogue(kSchemaClassic, "", "", "");
        check_record();
        return;
      }
      if (!CreateNewFolderTable(FTableNameFolder)) {
        TUtility::WriteLnOut("Folder Table Create Failed.");
        ReportError("cannot create the folder table \"" + FTableNameFolder + "\"");
        NoteExportFailed();
      } else if (!CreateNewFileTable(FTableNameFile)) {
        TUtility::WriteLnOut("File Table Create Failed.");
        ReportError("cannot create the file table \"" + FTableNameFile + "\"");
        NoteExportFailed();
      } else {
        PopulateFolderTable(FTableNameFolder);
        PopulateFileTable(FTableNameFile);
        WriteLinks(FTableNameFile);
        WriteCatalogue(kSchemaClassic, FTableNameFile, FTableNameFolder, "");
        check_record();
      }
    });
  } catch (const THistoryRecordNotWritten&) {
    complete = false;
  }
  // A data source that failed (a connection that died, a table it refused)
  // holds no whole scan: no record says it does. (A data source through
  // ODBC keeps what rows it took.)
  if (complete && with_history_record && !record_refused && !(FUseODBC && ExportFailed()))
    AppendFolderHistory(*ScanResult, SystemInfo->UsersPath, computer);
  ReportStepEnded();
  return complete;
}

void TTarveloQuorvane::UpdateFolderHistory(bool aUpdateScanHistory) {
  const bool stored = StoreScan(true);
  if (stored) {
    if (aUpdateScanHistory)
      TScanHistory::UpdateQuorvaneScanHistory(ScanResult->ScanPath, SystemInfo->UsersPath);
    TUtility::WriteLnOut(LanguageText(lt::kDatabaseUpdated));
  }
  if (FUseODBC) CloseODBC();
}

const std::vector<TColumn>& ClassicFolderColumns() { return kFolderColumns; }
const std::vector<TColumn>& ClassicFileColumns() { return FileColumns(); }

namespace {
// The dates of the folder's records in its folder-history file back to two
// days before `date` (a clock set back by a daylight-saving hour is still
// looked at): a scan of another run in the same second, a check beside
// the nightly scan, is recorded there whatever store it went to, with or
// without tables. A file that cannot be read is reported by the append.
std::set<std::string> RecordedDatesNear(const std::string& file, const std::string& date) {
  std::set<std::string> dates;
  const std::optional<double> day = DayNumber(date);
  if (!day) return dates;
  try {
    const TRecentHistory recent = ReadRecentFolderHistory(file, [from = *day - 2](std::string_view d) {
      const std::optional<double> at = DayNumber(d);
      return at && *at < from;
    });
    for (const TScanPoint& p : recent.History.Points) dates.insert(p.Date);
  } catch (const std::exception& e) {
    LogDebug(std::string("The folder-history file is not read for the scan's second: ") + e.what());
  }
  return dates;
}
}  // namespace

void TTarveloQuorvane::ClaimFreeScanSecond(bool with_tables) {
  const std::string computer = TQvWindows::GetComputerNetName();
  const std::set<std::string> recorded = RecordedDatesNear(
      FolderHistoryFileName(SystemInfo->UsersPath, computer, ScanResult->ScanPath), ScanResult->ScanDateInt);
  const size_t max_length = with_tables ? MaxTableNameLength() : 0;
  auto file_table = [&](const std::string& date) {
    return ClassicFileTableName(ScanResult->ScanPath, date, computer, max_length);
  };
  // Names the caller made up itself are its own business: they do not move.
  const bool own_names = with_tables && FTableNameFile == file_table(ScanResult->ScanDateInt);
  std::function<bool(const std::string&)> has_table;
  if (own_names) {
    try {
      has_table = TableLookup();
    } catch (const std::exception& e) {
      // The data source cannot list its tables: the create reports what is wrong.
      if (!FUseODBC) throw;
      LogOdbcFailure("ODBCFindTable", e);
    }
  }
  ClaimFreeScanDate([&](const std::string& date) {
    if (recorded.count(date)) return true;
    if (!has_table) return false;
    const std::string file = file_table(date);
    return has_table(file) || has_table(ClassicFolderTableName(file));
  });
  if (!own_names) return;
  FTableNameFile = file_table(ScanResult->ScanDateInt);
  FTableNameFolder = ClassicFolderTableName(FTableNameFile);
}

// --- ODBC ---

bool TTarveloQuorvane::ODBCCreateNewFolderTable(const std::string& tablename) {
  return RunOdbc("ODBCCreateNewFolderTable", [&] {
    Odbc().Execute(CreateTableSql(tablename, kFolderColumns, TBackEnd::Odbc));
  });
}

bool TTarveloQuorvane::ODBCCreateNewFileTable(const std::string& tablename) {
  return RunOdbc("ODBCCreateNewFileTable", [&] {
    Odbc().Execute(CreateTableSql(tablename, FileColumns(), TBackEnd::Odbc));
  });
}

// A row the data source refuses is left out; the other rows still go in.
bool TTarveloQuorvane::ODBCPopulateFolderTable(const std::string& tablename) {
  InsertRows("ODBCPopulateFolderTable", tablename, InsertSql(tablename, kFolderColumns),
             ScanResult->Folders.size(), TFolderBinder(), FolderPath);
  return true;
}

bool TTarveloQuorvane::ODBCPopulateFileTable(const std::string& tablename) {
  InsertEntries("ODBCPopulateFileTable", tablename);
  return true;
}

void TTarveloQuorvane::InsertEntries(const char* operation, const std::string& tablename) {
  TEntryRows rows(*ScanResult);
  InsertRows(
      operation, tablename, InsertSql(tablename, FileColumns()), ScanResult->Files.size(),
      [&](TDbStatement& insert, size_t i) {
        ScanResult->PrefetchNameAfter(i);
        rows.Bind(insert, ScanResult->Files[i], true);
      },
      EntryPath);
}

// --- history database ---

void TTarveloQuorvane::SQLiteCreateNewFolderTable(const std::string& tablename) {
  OnHistoryDatabase([&](TSqliteConnection& db) {
    db.Execute(CreateTableSql(tablename, kFolderColumns, TBackEnd::Sqlite));
  });
}

void TTarveloQuorvane::SQLiteCreateNewFileTable(const std::string& tablename) {
  OnHistoryDatabase([&](TSqliteConnection& db) {
    db.Execute(CreateTableSql(tablename, FileColumns(), TBackEnd::Sqlite));
  });
}

void TTarveloQuorvane::SQLitePopulateFolderTable(const std::string& tablename) {
  InsertRows("SQLitePopulateFolderTable", tablename, InsertSql(tablename, kFolderColumns),
             ScanResult->Folders.size(), TFolderBinder(), FolderPath);
}

void TTarveloQuorvane::SQLitePopulateFileTable(const std::string& tablename) {
  InsertEntries("SQLitePopulateFileTable", tablename);
}
