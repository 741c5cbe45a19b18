#pragma once
// A connection to an ODBC data source through the driver manager: connected
// with the connection string and no prompt, statements prepared once and run
// with bound values, rows inserted in committed batches, the table list from
// the driver. Failures raise EDatabaseError with the driver's diagnostics.
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/database_connection.h"

class TOdbcConnection : public TServerConnection {
 public:
  TOdbcConnection();
  ~TOdbcConnection() override;
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  void Connect(const std::string& connection_string);
  void Close() override;
  bool Connected() const override { return FConnected; }

  void Execute(const TSql& sql) override;
  int64_t ExecuteCounted(const TSql& sql) override;
  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override;
  std::unique_ptr<TDbRows> Query(const TSql& sql) override;
  // With auto-commit off, committed at the end; a data source without
  // transactions runs `body` as it comes. Called inside `body` again, it
  // joins the open transaction.
  void RunInTransaction(const std::function<void()>& body) override;
  // True inside RunInTransaction on a data source that has transactions.
  bool InTransaction() const { return FInTransaction; }
  // The user table of the data source whose name equals `table_name` with
  // ASCII letters compared without regard to case, spelt as the data source
  // spells it; nothing when there is none.
  std::optional<std::string> FindTable(const std::string& table_name) override;
  // The names of every user table, spelt as the data source spells them.
  std::vector<std::string> Tables() override;
  // The longest table name the data source takes, in bytes; 0 when the
  // driver names no limit.
  size_t MaxTableNameLength() override;
  // The product name of the data source's database ("PostgreSQL",
  // "Microsoft SQL Server", ...); empty when the driver does not say.
  std::string DbmsName() override;
  // The driver's own file name ("psqlodbcw.so", "PSQLODBC35W.DLL", ...).
  std::string DriverName();
  // The connection string as the driver completed it: a data source name
  // resolved into its server, database, user and password.
  const std::string& CompletedConnectionString() const { return FCompleted; }

  // Inserts rows 0 .. rows-1 with the INSERT statement `sql` (one "?" per
  // column); `bind_row(statement, i)` binds the values of row i. The rows go
  // in batches of multi-row INSERT statements, each batch committed on its
  // own with auto-commit off. A batch the
  // data source refuses is rolled back and split until the rows at fault are
  // found: each is passed to `row_failed` with the driver's message and left
  // out, every other row is stored. `batch_done(rows_done)` follows each
  // batch. Returns the number of rows left out. Inside RunInTransaction the
  // batches stay in that transaction, uncommitted, and a refused batch
  // raises EDatabaseError instead (the transaction can only be rolled back). A driver that cannot take
  // statements of many rows gets one row at a time.
  size_t InsertRows(const std::string& sql, size_t rows,
                    const std::function<void(TDbStatement&, size_t)>& bind_row,
                    const std::function<void(size_t, const std::string&)>& row_failed,
                    const std::function<void(size_t)>& batch_done) override;

  // Rows per batch; 1 sends one row at a time (for tests and measurements).
  void SetBatchRows(size_t rows) override { FBatchRows = rows ? rows : 1; }

 private:
  // A text SQLGetInfo answers (SQL_DBMS_NAME, SQL_DRIVER_NAME); empty when
  // the driver does not say.
  std::string InfoText(unsigned short info);
  // Parameters per statement: fewer for a data source that takes fewer.
  size_t MaxStatementParameters();
  bool SetAutoCommit(bool on);
  // Calls `visit` with each user table's name until it returns true.
  void VisitTables(const std::function<bool(const std::u16string&)>& visit);
  void EndTransaction(bool commit);

  void* FEnv = nullptr;  // SQLHENV
  void* FDbc = nullptr;  // SQLHDBC
  bool FConnected = false;
  bool FInTransaction = false;
  size_t FBatchRows;
  std::string FCompleted;
};

// ODBC failures are logged at debug level only, with the operation's name:
// `Operation "EDatabaseError / message"`.
void LogOdbcFailure(const std::string& operation, const std::exception& error);
