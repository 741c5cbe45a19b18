#include "history/database_writer.h"

#include "platform/platform.h"

#include <memory>
#include <set>

#include <algorithm>

#include "config/qv_windows.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "history/catalogue.h"
#include "history/hard_links.h"
#include "history/fleet/fleet_sums.h"
#include "history/server_store.h"
#include "history/table_names.h"
#include "platform/platform.h"
#include "scan/scan_details.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

namespace {
// Rows between two progress reports of the history database, which takes
// every row on its own.
constexpr size_t kProgressRows = 10000;
}  // namespace

TDatabaseWriter::TDatabaseWriter() = default;
TDatabaseWriter::~TDatabaseWriter() = default;

bool TDatabaseWriter::InitODBC(const std::string& connectionstring) {
  FConnectError.clear();
  if (connectionstring.empty()) {
    FConnectError = "no connection string: custom.ini sets none (useodbc=1 and connectionstring=...)";
    LogError("ConnectionString is empty :(");
    return false;
  }
  return Connect(TServerChoice{connectionstring, "", FNativePostgreSql}, "InitODBC");
}

bool TDatabaseWriter::InitPostgreSql(const std::string& conninfo) {
  FConnectError.clear();
  return Connect(TServerChoice{"", conninfo, true}, "InitPostgreSql");
}

bool TDatabaseWriter::Connect(const TServerChoice& choice, const char* operation) {
  FNative = false;
  try {
    TServerStore store = ConnectServer(choice);
    QvODBC = std::move(store.Connection);
    FNative = store.Native;
    return true;
  } catch (const std::exception& e) {
    QvODBC.reset();
    LogOdbcFailure(operation, e);
    FConnectError = e.what();
    return false;
  }
}

void TDatabaseWriter::CloseODBC() {
  if (QvODBC) QvODBC->Close();
  QvODBC.reset();
}

size_t TDatabaseWriter::MaxTableNameLength() {
  return FUseODBC && QvODBC && QvODBC->Connected() ? QvODBC->MaxTableNameLength() : 0;
}

std::string TDatabaseWriter::HistoryDatabase() const {
  return FHistoryDatabase.empty() ? HistoryDatabaseFile(SystemInfo->UsersPath) : FHistoryDatabase;
}

void TDatabaseWriter::OnHistoryDatabase(const std::function<void(TSqliteConnection&)>& body) {
  if (FStepDatabase) {
    body(*FStepDatabase);
    return;
  }
  TSqliteConnection db(HistoryDatabase());
  db.BeginTransaction();
  body(db);
  db.Commit();
}

void TDatabaseWriter::RunAsOneTransaction(const std::function<void()>& step) {
  if (FUseODBC) {
    if (QvODBC && QvODBC->UndoesRefusedRows())
      QvODBC->RunInTransaction(step);
    else
      step();
    return;
  }
  FStepDatabase = std::make_unique<TSqliteConnection>(HistoryDatabase());
  try {
    FStepDatabase->BeginTransaction();
    step();
    FStepDatabase->Commit();
  } catch (...) {
    FStepDatabase.reset();  // rolls back
    throw;
  }
  FStepDatabase.reset();
}

namespace {
// The step a progress line names: "folder table" for
// "SQLitePopulateFolderTable", not the scan's table name, which means
// nothing to the user.
std::string ProgressStep(std::string_view operation) {
  const size_t at = operation.find("Populate");
  if (at == std::string_view::npos) return std::string(operation);
  std::string step;
  for (char c : operation.substr(at + 8)) {
    if (c >= 'A' && c <= 'Z') {
      if (!step.empty()) step += ' ';
      c = static_cast<char>(c + 32);
    }
    step += c;
  }
  return step;
}
}  // namespace

size_t TDatabaseWriter::InsertRows(const char* operation, const std::string& table,
                                 const std::string& sql, size_t rows,
                                 const std::function<void(TDbStatement&, size_t)>& bind_row,
                                 const std::function<std::string(size_t)>& row_path) {
  const std::string step = ProgressStep(operation);
  if (!FUseODBC) {
    OnHistoryDatabase([&](TSqliteConnection& db) {
      auto insert = db.Prepare(sql);
      for (size_t i = 0; i < rows; ++i) {
        bind_row(*insert, i);
        insert->Execute();
        if ((i + 1) % kProgressRows == 0) ReportExportProgress(step, i + 1, rows);
      }
    });
    ReportExportProgress(step, rows, rows);
    return 0;
  }
  size_t refused = 0;
  size_t refused_before = 0;  // in the batches done
  size_t done = 0;
  bool for_values = true;  // every row refused for its values
  const bool finished = RunOdbc(operation, [&] {
    Odbc().InsertRows(
        sql, rows, bind_row,
        [&](size_t i, const std::string& message) {
          ++refused;
          if (!RefusedForItsValues(message)) for_values = false;
          LogDebug(std::string(operation) + " \"EDatabaseError / " + message + "\" row \"" +
                   PrintableText(row_path(i)) + "\"");
        },
        [&](size_t rows_done) {
          done = rows_done;
          refused_before = refused;
          ReportExportProgress(step, rows_done, rows);
        });
  });
  // Rows after a failure that ended the table are not stored either.
  const size_t not_stored = finished ? refused : refused_before + rows - done;
  if (not_stored == 0) return 0;
  // Rows the data source refused for their values leave the scan stored
  // without them: it is catalogued, kept by the keep rules and not spooled,
  // since such a row is refused again by every later attempt. A table the
  // failure ended, or a refusal for another cause, leaves the export failed.
  if (!finished || !for_values) NoteExportFailed();
  const std::string text = std::to_string(not_stored) + (not_stored == 1 ? " row" : " rows") +
                           " of table \"" + PrintableText(table) + "\" " +
                           (not_stored == 1 ? "was" : "were") + " not stored";
  TUtility::WriteLnOut(text + ".");
  // Rows after a failure that ended the table were never tried: the log
  // names the failure, and the rows refused before it.
  if (finished)
    ReportError(text + " (the log names each row and the cause)");
  else
    ReportError(text + " (the table's export ended: the log names the cause" +
                (refused_before ? std::string(" and the rows refused before it") : std::string()) + ")");
  return not_stored;
}

bool TDatabaseWriter::RunOdbc(const char* operation, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    LogOdbcFailure(operation, e);
    ReportError(ServerExportName() + " export failed: " + std::string(e.what()));
    NoteExportFailed();
    return false;
  }
}

std::string TDatabaseWriter::ServerExportName() const { return FNative ? "PostgreSQL" : "ODBC"; }

void TDatabaseWriter::NoteExportFailed() {
  FExportFailed = true;
  NoteRunFailed();
}

void TDatabaseWriter::WriteLinks(const std::string& data_table) {
  int64_t scan_date = 0;
  ParseInt(ScanResult->ScanDateInt, scan_date);
  if (!FUseODBC) {
    OnHistoryDatabase([&](TSqliteConnection& db) {
      WriteHardLinks(db, TBackEnd::Sqlite, [&] { return db.FindTable(kLinksTable).has_value(); }, *ScanResult,
                     data_table, scan_date);
    });
    return;
  }
  try {
    TServerConnection& db = Odbc();
    WriteHardLinks(db, TBackEnd::Odbc, [&] { return db.FindTable(kLinksTable).has_value(); }, *ScanResult,
                   data_table, scan_date);
  } catch (const std::exception& e) {
    LogOdbcFailure("ODBCPopulateLinks", e);
    ReportWarning(std::string("the names of files with several names were not stored (") + e.what() +
                  "): comparisons with this scan count each of them");
  }
}

void TDatabaseWriter::WriteCatalogue(const char* schema, const std::string& data_table,
                                     const std::string& folder_table,
                                     const std::string& system_table) {
  if (!FCatalogue) return;
  if (FUseODBC && FExportFailed) return;
  TCatalogueEntry entry = CatalogueEntryOfScan(*ScanResult, TQvWindows::GetComputerNetName(),
                                               SystemInfo->DriveSpaceMax, SystemInfo->DriveSpaceFree,
                                               // Only a scan whose detail is kept is compared
                                               // with folder by folder.
                                               FFolderTotals && !FTotalsOnly ? FFolderTotals() : nullptr);
  if (FScanId.empty()) FScanId = NewScanId();
  entry.ScanId = FScanId;
  // The file system the folder is on: the folders of one drive fill it together.
  platform::VolumeInfo volume;
  if (platform::QueryVolume(ScanResult->ScanPath, volume)) {
    entry.DriveId = volume.Serial.empty() ? volume.Device : volume.Serial;
    entry.MountPoint = volume.Root;
  }
  entry.HostName = platform::FullHostName();
  entry.Schema = schema;
  entry.DataTable = data_table;
  entry.FolderTable = folder_table;
  entry.SystemTable = system_table;
  if (FTotalsOnly) MarkStoredAsTotals(entry);
  // One listing of the store's tables finds the catalogue and the fleet sums.
  if (!FUseODBC) {
    OnHistoryDatabase([&](TSqliteConnection& db) {
      const std::vector<std::string> tables = db.Tables();
      EnsureCatalogue(db, TBackEnd::Sqlite,
                      ListedFirst(tables, [&](const std::string& n) { return db.FindTable(n); }));
      if (!db.FindTable(kTopFoldersTable)) entry.TopFolders.clear();
      if (!entry.TopFolders.empty() && !MayAddTopFolders(db, kTopFoldersTable)) entry.TopFolders.clear();
      AddCatalogueEntry(db, entry, FFleetSums && ListsFleetSums(tables));
    });
    return;
  }
  RunOdbc("ODBCPopulateCatalogue", [&] {
    TServerConnection& db = Odbc();
    const std::vector<std::string> tables = db.Tables();
    const TFindTable find = ListedFirst(tables, [&](const std::string& n) { return db.FindTable(n); });
    EnsureCatalogue(db, TBackEnd::Odbc, find);
    // A store where the user may not make the table, or add to it, keeps
    // the row alone.
    const std::optional<std::string> tops = entry.TopFolders.empty() ? std::nullopt : find(kTopFoldersTable);
    if (!tops || !MayAddTopFolders(db, *tops)) entry.TopFolders.clear();
    AddCatalogueEntry(db, entry, FFleetSums && ListsFleetSums(tables));
  });
}

void TDatabaseWriter::OnTarget(const std::function<void(TDbConnection&)>& body) {
  if (FUseODBC) {
    body(Odbc());
    return;
  }
  OnHistoryDatabase([&](TSqliteConnection& db) { body(db); });
}

std::optional<std::string> TDatabaseWriter::FindTable(const std::string& table) {
  if (FUseODBC) return Odbc().FindTable(table);
  std::optional<std::string> found;
  OnHistoryDatabase([&](TSqliteConnection& db) { found = db.FindTable(ValidUtf8(table)); });
  return found;
}

std::function<bool(const std::string&)> TDatabaseWriter::TableLookup() {
  if (!FUseODBC) return [this](const std::string& table) { return FindTable(table).has_value(); };
  auto names = std::make_shared<std::set<std::string>>();
  for (const std::string& t : Odbc().Tables()) names->insert(AsciiUpper(t));
  return [names](const std::string& table) { return names->count(AsciiUpper(ValidUtf8(table))) > 0; };
}

namespace {
// True when the local clock showed `local` (yyyymmddhhmmss) already in the
// two hours before `utc`: the hour a clock going back (the end of daylight
// saving time) repeats. A scan then shares its local second with one made
// an hour before, not with one started in the same second.
bool LocalTimeRepeated(int64_t utc, const std::string& local) {
  for (int64_t back = 900; back <= 7200; back += 900) {
    TDateTime t;
    if (!platform::LocalTimeOf(utc - back, t)) return false;
    const std::string shown = ZeroPad(t.Year, 4) + ZeroPad(t.Month, 2) + ZeroPad(t.Day, 2) + ZeroPad(t.Hour, 2) +
                              ZeroPad(t.Minute, 2) + ZeroPad(t.Second, 2);
    if (shown >= local) return true;
  }
  return false;
}
}  // namespace

void TDatabaseWriter::ClaimFreeScanDate(const std::function<bool(const std::string&)>& taken) {
  const std::string date = FreeScanDate(ScanResult->ScanDateInt, taken);
  if (date == ScanResult->ScanDateInt) return;
  TUtility::WriteLnOut("A scan of this folder is stored for " + ScanResult->ScanDateStr +
                       " already; this scan is stored for the next free second.");
  // Its start in UTC stays its true start when only the local time is taken.
  const bool repeated = ScanResult->StartedUnixMs > 0 &&
                        LocalTimeRepeated(ScanResult->StartedUnixMs / 1000, ScanResult->ScanDateInt);
  ScanResult->SetScanDate(date, !repeated);
}

TServerConnection& TDatabaseWriter::Odbc() {
  if (!QvODBC) throw EDatabaseError("not connected to the ODBC data source");
  return *QvODBC;
}
