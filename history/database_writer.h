#pragma once
// What the two database writers share: the connection to the central store
// (an ODBC data source, or PostgreSQL through its own client library) made
// before the scan and closed at the end of the export, the choice between it
// and the history database, how rows go in, and how failures of each back
// end are handled.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/odbc_connection.h"
#include "history/server_store.h"
#include "history/sqlite_connection.h"
#include "scan/folder_totals.h"

class TDatabaseWriter {
 public:
  TDatabaseWriter();
  ~TDatabaseWriter();

  bool FUseODBC = false;
  std::string FODBCConnectionString;
  // The central store: the ODBC data source, or the PostgreSQL server
  // through libpq (see InitODBC and InitPostgreSql).
  std::unique_ptr<TServerConnection> QvODBC;
  // False keeps a PostgreSQL data source on psqlODBC (NativePostgreSQL=0 in
  // custom.ini) instead of libpq.
  bool FNativePostgreSql = true;
  // The history database file; empty: the one in the data folder.
  std::string FHistoryDatabase;

  // Connects with the connection string and no prompt; false (logged) on
  // failure, with the cause in ConnectError(). A data source that is a
  // PostgreSQL server reached through psqlODBC is then reached through
  // libpq instead, with the same server, database and user, where this
  // build has it and FNativePostgreSql holds (psqlODBC stays when that
  // connection fails).
  bool InitODBC(const std::string& connectionstring);
  // Connects to PostgreSQL through libpq with a libpq connection string
  // ("host=... dbname=..."); as InitODBC otherwise.
  bool InitPostgreSql(const std::string& conninfo);
  // True when the store is reached through libpq.
  bool NativePostgreSql() const { return FNative; }
  // How messages name the central store's export: "PostgreSQL" through
  // libpq, else "ODBC".
  std::string ServerExportName() const;
  // Why the last InitODBC failed: the driver's SQLSTATE and message, or that
  // there is no connection string.
  const std::string& ConnectError() const { return FConnectError; }
  void CloseODBC();
  // The longest table name the target takes, in bytes; 0: no limit.
  size_t MaxTableNameLength();

  // False leaves the scan catalogue out (Catalogue=0 in custom.ini).
  bool FCatalogue = true;
  // True stores the catalogue row (and the folder-history record) of the
  // scan and none of its entries (/sqlite:totals, /odbc:totals).
  bool FTotalsOnly = false;
  // The run's folder figures (scan/folder_totals.h), summed once for the
  // run: the catalogue row keeps its top-level folders' from them. Unset,
  // the row goes without them.
  std::function<const TFolderTotals*()> FFolderTotals;
  // False leaves the fleet sums alone (the spool keeps none).
  bool FFleetSums = true;
  // The identifier of this run's scan in the catalogue, made when the first
  // catalogue row is written; a spooled scan keeps it on its way to the server.
  std::string FScanId;
  // Through ODBC: something of the scan could not be stored (a table, rows,
  // the catalogue row).
  bool ExportFailed() const { return FExportFailed; }

 protected:
  // Runs `body` on the history database: inside the step's transaction when
  // RunAsOneTransaction holds one open, otherwise on a connection of its own
  // whose work is committed as one transaction at the end. SQLite failures
  // are not caught: they end the database step and reach the run's error
  // guard, and what the transaction held is rolled back.
  void OnHistoryDatabase(const std::function<void(TSqliteConnection&)>& body);
  // Runs the database step `step`. In the history database it is one
  // transaction, so that a scan is stored whole or not at all, even when the
  // run is killed part-way; so it is in a store that undoes a refused row
  // alone (PostgreSQL through libpq), where the refused rows are left out.
  void RunAsOneTransaction(const std::function<void()>& step);

  // Inserts `rows` rows into `table` with the INSERT statement `sql`:
  // `bind_row(statement, i)` binds the values of row i, `row_path(i)` names
  // it for the log. Through ODBC a row the data source refuses is logged at
  // debug level under `operation` and left out, the rest still go in, and a
  // console line counts the rows not stored (exit status 1). Progress is
  // reported as the rows go in. Returns the number of rows not stored.
  size_t InsertRows(const char* operation, const std::string& table, const std::string& sql,
                  size_t rows, const std::function<void(TDbStatement&, size_t)>& bind_row,
                  const std::function<std::string(size_t)>& row_path);

  // Runs one ODBC operation. A failure is reported as an error with the
  // driver's words (the log names the operation), makes the exit status of
  // the run 1, and gives false.
  bool RunOdbc(const char* operation, const std::function<void()>& body);
  TServerConnection& Odbc();
  // Notes that part of the scan did not reach the data source.
  void NoteExportFailed();

  // The catalogue row of the scan, after its rows and in the same
  // transaction in the history database. Through ODBC it is left out when
  // anything of the scan failed, so a catalogue row always means a whole scan.
  // The names of the scan's files with more than one name (TarveloLinks),
  // for the rows just stored in `data_table`. Through ODBC a store that
  // refuses them gets a warning: later comparisons then count every name
  // of such a file on this scan's side.
  void WriteLinks(const std::string& data_table);

  void WriteCatalogue(const char* schema, const std::string& data_table,
                      const std::string& folder_table, const std::string& system_table);

  // Runs `body` on the target: the ODBC connection, or the history database
  // as OnHistoryDatabase does.
  void OnTarget(const std::function<void(TDbConnection&)>& body);
  // The stored spelling of `table` in the target, or nothing without such a
  // table (through ODBC the match ignores letter case).
  std::optional<std::string> FindTable(const std::string& table);
  // Whether the store has a table of each name asked (ASCII case ignored),
  // from one listing of a data source's tables: a central one holds
  // thousands, and each listing costs a round of all of them.
  std::function<bool(const std::string&)> TableLookup();
  // Gives the scan the first second from its own on that `taken` does not
  // claim (see FreeScanDate), and tells the console when it moved.
  void ClaimFreeScanDate(const std::function<bool(const std::string&)>& taken);

 private:
  std::string HistoryDatabase() const;
  bool Connect(const TServerChoice& choice, const char* operation);
  std::unique_ptr<TSqliteConnection> FStepDatabase;
  std::string FConnectError;
  bool FExportFailed = false;
  bool FNative = false;
};
