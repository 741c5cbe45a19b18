#include "history/sqlite_connection.h"

#include <sqlite3.h>

#include "platform/file_ops.h"
#include "platform/platform.h"
#include "util/errors.h"

namespace {

// The desktop analyser may hold the file for a moment; wait for it rather
// than fail the export at once.
constexpr int kBusyTimeoutMs = 10000;

// A failed step names the file and SQLite's message.
[[noreturn]] void StepFailed(sqlite3* db, const std::string& file_name, int rc) {
  const char* message = sqlite3_errmsg(db);
  throw EDatabaseError(file_name + ": " + (message ? message : sqlite3_errstr(rc)));
}

class TSqliteStatement : public TDbStatement {
 public:
  TSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, std::string file_name)
      : FDb(db), FStmt(stmt), FFileName(std::move(file_name)) {}
  ~TSqliteStatement() override { sqlite3_finalize(FStmt); }

  void BindText(int index, std::string_view utf8) override {
    Check(sqlite3_bind_text(FStmt, index, utf8.data(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
  }
  void BindTextInPlace(int index, std::string_view utf8) override {
    Check(sqlite3_bind_text(FStmt, index, utf8.data(), static_cast<int>(utf8.size()),
                            SQLITE_STATIC));
  }
  void BindInt(int index, int32_t value) override { Check(sqlite3_bind_int(FStmt, index, value)); }
  void BindBigInt(int index, int64_t value) override {
    Check(sqlite3_bind_int64(FStmt, index, value));
  }
  void Execute() override {
    int rc = sqlite3_step(FStmt);
    sqlite3_reset(FStmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(rc);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(rc);
  }
  [[noreturn]] void Fail(int rc) { StepFailed(FDb, FFileName, rc); }
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
  std::string FFileName;
};

class TSqliteRows : public TDbRows {
 public:
  TSqliteRows(sqlite3* db, sqlite3_stmt* stmt, std::string file_name)
      : FDb(db), FStmt(stmt), FFileName(std::move(file_name)) {}
  ~TSqliteRows() override { sqlite3_finalize(FStmt); }

  bool Next() override {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    StepFailed(FDb, FFileName, rc);
  }
  std::string_view Text(int column) override {
    const unsigned char* text = sqlite3_column_text(FStmt, column);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<size_t>(sqlite3_column_bytes(FStmt, column))};
  }
  int64_t Int(int column) override { return sqlite3_column_int64(FStmt, column); }
  double Real(int column) override { return sqlite3_column_double(FStmt, column); }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
  std::string FFileName;
};

}  // namespace

TSqliteConnection::TSqliteConnection(const std::string& file_name) : FFileName(file_name) {
  const std::string not_regular = platform::NotRegularFile(file_name);
  if (!not_regular.empty()) throw EDatabaseError("\"" + file_name + "\" " + not_regular);
  const bool new_file = platform::FileSize(file_name) <= 0;
  // A connection serves one thread at a time, so SQLite need not lock it
  // around every call: a tenth of the time of a large insert.
  int rc = sqlite3_open_v2(file_name.c_str(), &FDb,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    throw EDatabaseError(file_name + ": " + message);
  }
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  // A new database returns the pages of what is removed from it (old
  // scans' detail) to the file system; it can only be set before the first
  // table exists.
  if (new_file) sqlite3_exec(FDb, "PRAGMA auto_vacuum = INCREMENTAL", nullptr, nullptr, nullptr);
}

TSqliteConnection::~TSqliteConnection() { sqlite3_close_v2(FDb); }

void TSqliteConnection::Fail(const std::string& what) const {
  throw EDatabaseError(FFileName + ": " + what + ": " + sqlite3_errmsg(FDb));
}

void TSqliteConnection::Execute(const TSql& sql) {
  if (!sql.Values.empty()) {
    ExecuteCounted(sql);
    return;
  }
  char* error = nullptr;
  if (sqlite3_exec(FDb, sql.Text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(FDb);
    sqlite3_free(error);
    throw EDatabaseError(FFileName + ": " + message);
  }
}

sqlite3_stmt* TSqliteConnection::Compile(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK)
    Fail("cannot prepare statement");
  return stmt;
}

sqlite3_stmt* TSqliteConnection::Compile(const TSql& sql) {
  sqlite3_stmt* stmt = Compile(sql.Text);
  if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) != sql.Values.size()) {
    sqlite3_finalize(stmt);
    throw EDatabaseError(FFileName + ": the statement has " + std::to_string(sql.Values.size()) +
                         " values for other marks: " + sql.Text);
  }
  for (size_t i = 0; i < sql.Values.size(); ++i)
    if (sqlite3_bind_text(stmt, static_cast<int>(i + 1), sql.Values[i].data(),
                          static_cast<int>(sql.Values[i].size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      Fail("cannot bind a value");
    }
  return stmt;
}

int64_t TSqliteConnection::ExecuteCounted(const TSql& sql) {
  if (sql.Values.empty()) {
    Execute(sql);
    return sqlite3_changes64(FDb);
  }
  sqlite3_stmt* stmt = Compile(sql);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  struct TFinal {
    sqlite3_stmt* Stmt;
    ~TFinal() { sqlite3_finalize(Stmt); }
  } final{stmt};
  if (rc != SQLITE_DONE) StepFailed(FDb, FFileName, rc);
  return sqlite3_changes64(FDb);
}

std::unique_ptr<TDbStatement> TSqliteConnection::Prepare(const std::string& sql) {
  return std::make_unique<TSqliteStatement>(FDb, Compile(sql), FFileName);
}

std::unique_ptr<TDbRows> TSqliteConnection::Query(const TSql& sql) {
  return std::make_unique<TSqliteRows>(FDb, Compile(sql), FFileName);
}

// The write lock is taken at once: a transaction that first reads and then
// writes could otherwise meet another writer and fail without waiting.
void TSqliteConnection::BeginTransaction() { Execute("BEGIN IMMEDIATE"); }
void TSqliteConnection::Commit() { Execute("COMMIT"); }

void TSqliteConnection::RunInTransaction(const std::function<void()>& body) {
  Execute("SAVEPOINT tarvelo_unit");
  try {
    body();
  } catch (...) {
    Execute("ROLLBACK TO tarvelo_unit");
    Execute("RELEASE tarvelo_unit");
    throw;
  }
  Execute("RELEASE tarvelo_unit");
}

std::optional<std::string> TSqliteConnection::FindTable(const std::string& table_name) {
  // The name is bound, not quoted into the text: a name such as "name" or
  // one holding a quote must not turn into a column reference or a syntax
  // error. SQLite's table names ignore ASCII case, and so does the match:
  // otherwise creating a table that differs only in case would fail.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(FDb,
                         "SELECT name FROM sqlite_master WHERE type='table' AND "
                         "name=? COLLATE NOCASE LIMIT 1;",
                         -1, &stmt, nullptr) != SQLITE_OK)
    Fail("cannot prepare statement");
  sqlite3_bind_text(stmt, 1, table_name.data(), static_cast<int>(table_name.size()),
                    SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  std::optional<std::string> found;
  if (rc == SQLITE_ROW) found = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("cannot list the tables");
  return found;
}

std::vector<std::string> TSqliteConnection::Tables() {
  std::vector<std::string> names;
  auto rows = Query("SELECT name FROM sqlite_master WHERE type='table'");
  while (rows->Next()) names.emplace_back(rows->Text(0));
  return names;
}

std::string HistoryDatabaseFile(const std::string& users_path) {
  const std::string d = platform::PathDelimStr();
  return users_path + "FolderHistory" + d + "Database" + d + "Quorvane.db";
}

bool SqliteFileDamaged(const std::string& file_name) {
  if (!platform::FileExists(file_name) || !platform::NotRegularFile(file_name).empty()) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file_name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  auto damage = [](int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; };
  bool damaged = false;
  sqlite3_stmt* stmt = nullptr;
  // The first finding is enough: a sound file answers "ok".
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    damaged = damage(rc);
  } else {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      damaged = !text || std::string(reinterpret_cast<const char*>(text)) != "ok";
    } else if (rc != SQLITE_DONE) {
      damaged = damage(rc);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return damaged;
}
