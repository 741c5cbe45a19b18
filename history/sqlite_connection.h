#pragma once
// A connection to an SQLite database file: the history database of both
// schemas. The file is created when missing; every failure raises
// EDatabaseError naming the file and SQLite's own message. A connection is
// used by one thread at a time.
#include <optional>
#include <string>
#include <vector>

#include "history/database_connection.h"

struct sqlite3;
struct sqlite3_stmt;

class TSqliteConnection : public TDbConnection {
 public:
  explicit TSqliteConnection(const std::string& file_name);
  ~TSqliteConnection() override;  // an open transaction is rolled back
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  void Execute(const TSql& sql) override;
  int64_t ExecuteCounted(const TSql& sql) override;
  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override;
  std::unique_ptr<TDbRows> Query(const TSql& sql) override;
  void BeginTransaction();
  void Commit();
  // A savepoint: nests inside BeginTransaction's transaction.
  void RunInTransaction(const std::function<void()>& body) override;
  // The table of this name, ASCII case ignored as SQLite does for its names,
  // spelt as it was created; nothing when there is none.
  std::optional<std::string> FindTable(const std::string& table_name);
  // The names of every table.
  std::vector<std::string> Tables();

  const std::string& FileName() const { return FFileName; }

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  sqlite3_stmt* Compile(const std::string& sql);
  // Compiled, with its values bound.
  sqlite3_stmt* Compile(const TSql& sql);
  std::string FFileName;
  sqlite3* FDb = nullptr;
};

// True when `file_name` is there but SQLite cannot read it as a database:
// not a database at all, or a damaged one. A file that cannot be opened for
// another cause (permission, a lock) is not damaged.
bool SqliteFileDamaged(const std::string& file_name);

// The history database: "FolderHistory/Database/Quorvane.db" in the data folder.
std::string HistoryDatabaseFile(const std::string& users_path);
