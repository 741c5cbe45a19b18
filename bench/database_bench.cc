// Rows per second of the database export of a synthetic scan's file table:
// the history database (SQLite) against a bare insert of the same rows (one
// prepared statement, one transaction) in the same run, and ODBC data
// sources: the SQLite ODBC driver, and PostgreSQL through psqlODBC when
// TARVELO_PG_CONNECTION (test cluster) or TARVELO_PG_DURABLE_CONNECTION (a
// cluster with the server's default durability) name one. ODBC rows go in
// committed batches of multi-row INSERT statements; one row at a time is
// measured beside them for comparison. Then what a stored scan's catalogue
// row costs in each store, without and with the fleet report's running
// sums kept beside it (alternating rounds on one store). bench/database_bench.sh
// starts the clusters and runs it. Entries: TARVELO_BENCH_ROWS (default
// 1,000,000); catalogue rows: TARVELO_BENCH_SCANS (default 400); rows per
// committed ODBC batch: TARVELO_BENCH_BATCH (default 10,000, as the export;
// without it batches of 2,000, as before, are measured beside them).
// For each PostgreSQL cluster the same rows also go in through libpq with
// COPY (the native path), and, as the floor, with `psql \copy` from a file
// of those rows (exported from the native path's table).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/catalogue.h"
#include "history/classic_writer.h"
#include "history/entry_rows.h"
#include "history/fleet/fleet_sums.h"
#include "history/odbc_connection.h"
#include "history/pg_connection.h"
#include "history/sqlite_connection.h"
#include "history/table_sql.h"
#include "scan/scan_details.h"
#include "util/text.h"

namespace {

void FillScan(TScanDetails& scan, size_t entries) {
  scan = TScanDetails();
  scan.ScanPath = "/srv/data/";
  scan.ScanDateInt = "20240305090701";
  const size_t per_folder = 50;
  for (size_t f = 0; f * per_folder < entries; ++f)
    scan.Folders.push_back("/srv/data/projects/group " + std::to_string(f % 97) + "/folder " +
                           std::to_string(f) + "/");
  scan.Users = {{"root"}, {"www-data"}, {"alice"}};
  scan.Files.reserve(entries);
  for (size_t i = 0; i < entries; ++i) {
    TFileObject e;
    e.FilePathIndex = static_cast<int32_t>(i / per_folder);
    scan.SetName(e, "report " + std::to_string(i) + (i % 7 ? ".pdf" : " \"draft\".txt"));
    e.FileSize = static_cast<int64_t>(i) * 37 % 10000000;
    scan.SetSizeOnDisk(e, (e.FileSize + 4095) / 4096 * 4096);
    scan.SetDateAndTime(e, TFileTime::Created, 20200101 + static_cast<int32_t>(i % 28));
    scan.SetDateAndTime(e, TFileTime::Accessed, 20240301);
    scan.SetDateAndTime(e, TFileTime::Modified, 20240301);
    e.FileCategory = static_cast<uint16_t>(1 + i % 19);
    e.Attributes = i % 50 == 0 ? kAttrDirectory : kAttrArchive;
    scan.SetOwner(e, static_cast<int32_t>(i % 3));
    scan.Files.push_back(std::move(e));
  }
}

size_t EnvRows(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Processor seconds of the last Seconds call: on a loaded machine they
// compare two runs more fairly than the time on the clock.
double g_cpu_seconds = 0;

double Seconds(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu = std::clock();
  body();
  g_cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::vector<TColumn>& FileColumns() {
  static const std::vector<TColumn> columns = EntryColumns(true);
  return columns;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The floor: the same rows into the same table with SQLite's own API, one
// prepared statement and one transaction, values bound straight from the scan.
double BareSqlite(const std::string& file) {
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, CreateTableSql("T", FileColumns(), TBackEnd::Sqlite).c_str(), nullptr,
                     nullptr, nullptr),
        db);
  const std::string sql = InsertSql("T", FileColumns());
  double seconds = Seconds([&] {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    const TScanDetails& scan = *ScanResult;
    for (const TFileObject& e : scan.Files) {
      const std::string& folder = scan.Folders[e.FilePathIndex];
      const std::string& owner = scan.Users[static_cast<size_t>(scan.OwnerOf(e))].Name;
      const bool dir = e.IsFolder();
      sqlite3_bind_text(stmt, 1, folder.data(), static_cast<int>(folder.size()), SQLITE_STATIC);
      sqlite3_bind_int(stmt, 2, e.FilePathIndex);
      const std::string_view name = scan.NameOf(e);
      sqlite3_bind_text(stmt, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 4, dir ? 0 : e.FileSize);
      sqlite3_bind_int64(stmt, 5, dir ? 0 : scan.SizeOnDisk(e));
      sqlite3_bind_int(stmt, 6, scan.DateCreated(e));
      sqlite3_bind_int(stmt, 7, scan.DateAccessed(e));
      sqlite3_bind_int(stmt, 8, scan.DateModified(e));
      sqlite3_bind_int(stmt, 9, e.FileCategory);
      sqlite3_bind_int(stmt, 10, dir ? 1 : 0);
      sqlite3_bind_int(stmt, 11, (e.Attributes & kAttrReadOnly) ? 1 : 0);
      sqlite3_bind_int(stmt, 12, (e.Attributes & kAttrHidden) ? 1 : 0);
      sqlite3_bind_int(stmt, 13, (e.Attributes & kAttrSystem) ? 1 : 0);
      sqlite3_bind_int(stmt, 14, (e.Attributes & kAttrArchive) ? 1 : 0);
      sqlite3_bind_int(stmt, 15, e.Temp ? 1 : 0);
      sqlite3_bind_text(stmt, 16, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
      Check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(stmt);
  });
  sqlite3_close(db);
  return seconds;
}

double ExportSqlite(const std::string& file) {
  std::filesystem::remove(file);
  TTarveloQuorvane writer;
  writer.FHistoryDatabase = file;
  writer.CreateNewFileTable("T");
  return Seconds([&] { writer.PopulateFileTable("T"); });
}

std::string UniqueTable() {
  static int run = 0;
  return "bench" + std::to_string(std::time(nullptr)) + "_" + std::to_string(run++);
}

// The file table through ODBC: seconds for `rows` entries, one row at a time
// when `batch_rows` is 1. Nothing when the source cannot be reached.
std::optional<double> ExportOdbc(const std::string& connection, size_t batch_rows) {
  TTarveloQuorvane writer;
  writer.FNativePostgreSql = false;  // psqlODBC itself, even for PostgreSQL
  if (!writer.InitODBC(connection)) return std::nullopt;
  writer.FUseODBC = true;
  writer.QvODBC->SetBatchRows(batch_rows);
  const std::string table = UniqueTable();
  writer.CreateNewFileTable(table);
  double seconds = Seconds([&] { writer.PopulateFileTable(table); });
  writer.QvODBC->Execute("DROP TABLE \"" + table + "\"");
  writer.CloseODBC();
  return seconds;
}

// The file table through libpq with COPY: seconds for the scan's entries,
// the table kept for the floor below. Nothing when the server cannot be reached.
std::optional<double> ExportNative(const std::string& conninfo, const std::string& table) {
  TTarveloQuorvane writer;
  if (!writer.InitPostgreSql(conninfo)) {
    std::fprintf(stderr, "libpq: %s\n", writer.ConnectError().c_str());
    return std::nullopt;
  }
  writer.FUseODBC = true;
  writer.CreateNewFileTable(table);
  double seconds = Seconds([&] { writer.PopulateFileTable(table); });
  writer.CloseODBC();
  return seconds;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The floor: `psql \copy` of the same rows (written out from `table`) into
// an empty table of the same columns, committed; seconds of the load alone.
std::optional<double> PsqlCopy(const std::string& conninfo, const std::string& table,
                               const std::string& file) {
  const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 " + ShellQuoted(conninfo) + " -c ";
  const std::string copy = table + "_copy";
  if (Shell(psql + ShellQuoted("\\copy \"" + table + "\" TO '" + file + "'")) != 0 ||
      Shell(psql + ShellQuoted("CREATE TABLE \"" + copy + "\" (LIKE \"" + table + "\")")) != 0)
    return std::nullopt;
  std::optional<double> seconds;
  const double s = Seconds([&] {
    if (Shell(psql + ShellQuoted("\\copy \"" + copy + "\" FROM '" + file + "'")) == 0) seconds = 0;
  });
  if (seconds) seconds = s;
  Shell(psql + ShellQuoted("DROP TABLE \"" + copy + "\"; DROP TABLE \"" + table + "\""));
  std::filesystem::remove(file);
  return seconds;
}

void Row(const char* what, size_t rows, std::optional<double> seconds, const char* note = "") {
  if (!seconds) {
    std::printf("| %-58s | %9zu | %10s | %10s | %s\n", what, rows, "-", "-", "not reachable");
    return;
  }
  std::printf("| %-58s | %9zu | %10.2f | %10.0f | %s\n", what, rows, *seconds,
              static_cast<double>(rows) / *seconds, note);
  std::fflush(stdout);
}

// Milliseconds per catalogue row as a stored scan writes it (one listing of
// the tables, the row, and with `sums` the running sums in the same
// transaction; in the history database inside the step's transaction,
// committed per scan), for scans of 30 folders an hour apart; best of
// alternating rounds, without and with the sums.
template <class TConnection>
void CatalogueRowCost(const std::string& name, TConnection& db, TBackEnd back_end, bool step) {
  for (const char* table : {kCatalogueTable, kFolderSumsTable, kFleetDaysTable})
    db.Execute("DROP TABLE IF EXISTS " + QuoteTableName(table));
  auto fresh = [&](const std::string& n) { return db.FindTable(n); };
  EnsureCatalogue(db, back_end, fresh);
  CreateFleetSums(db, back_end);
  const size_t per_round = EnvRows("TARVELO_BENCH_SCANS", 400) / 8;
  int64_t n = 0;
  double best[2] = {1e30, 1e30};
  for (int round = 0; round < 4; ++round) {
    for (int sums = 0; sums < 2; ++sums) {
      const double seconds = Seconds([&] {
        for (size_t i = 0; i < per_round; ++i, ++n) {
          TCatalogueEntry e;
          e.ScanId = NewScanId();
          e.Computer = "srv" + std::to_string(n % 10);
          e.Folder = "/srv/folder " + std::to_string(n % 3) + "/";
          e.StartUtc = 1772359200 + n * 3600;
          e.SizeOnDisk = 1000000000 + n * 4096;
          if (step) db.Execute("BEGIN IMMEDIATE");
          const std::vector<std::string> tables = db.Tables();
          EnsureCatalogue(db, back_end, ListedFirst(tables, fresh));
          AddCatalogueEntry(db, e, sums == 1 && ListsFleetSums(tables));
          if (step) db.Execute("COMMIT");
        }
      });
      best[sums] = std::min(best[sums], seconds / static_cast<double>(per_round));
    }
  }
  for (const char* table : {kCatalogueTable, kFolderSumsTable, kFleetDaysTable})
    db.Execute("DROP TABLE IF EXISTS " + QuoteTableName(table));
  std::printf("| %-58s | %9.3f | %9.3f | %+9.3f |\n", name.c_str(), best[0] * 1000, best[1] * 1000,
              (best[1] - best[0]) * 1000);
  std::fflush(stdout);
}

}  // namespace

int main() {
  ScanResult = new TScanDetails();
  const size_t rows = EnvRows("TARVELO_BENCH_ROWS", 1000000);
  const size_t single_rows = EnvRows("TARVELO_BENCH_SINGLE_ROWS", 20000);
  const auto dir = std::filesystem::temp_directory_path();
  const std::string file = (dir / "tarvelo-bench.db").string();

  std::printf("| %-58s | %9s | %10s | %10s |\n", "target", "rows", "seconds", "rows/s");
  std::printf("|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(11, '-').c_str(),
              std::string(12, '-').c_str(), std::string(12, '-').c_str());

  // TARVELO_BENCH_ONLY=TEXT runs only the targets whose name holds TEXT.
  const char* only = std::getenv("TARVELO_BENCH_ONLY");
  auto wanted = [&](const std::string& name) { return !only || name.find(only) != std::string::npos; };

  FillScan(*ScanResult, rows);
  // Alternating rounds, best of each: the machine is shared and noisy.
  double bare = 1e30, exported = 1e30, bare_cpu = 1e30, exported_cpu = 1e30;
  for (int round = 0; round < 5 && wanted("SQLite:"); ++round) {
    bare = std::min(bare, BareSqlite(file));
    bare_cpu = std::min(bare_cpu, g_cpu_seconds);
    exported = std::min(exported, ExportSqlite(file));
    exported_cpu = std::min(exported_cpu, g_cpu_seconds);
  }
  std::filesystem::remove(file);
  if (wanted("SQLite:")) {
    char note[96];
    std::snprintf(note, sizeof note, "%.2f processor seconds", bare_cpu);
    Row("SQLite: bare insert (floor)", rows, bare, note);
    std::snprintf(note, sizeof note, "%.2f processor seconds; %.2f x the floor (clock), %.2f x (processor)",
                  exported_cpu, bare / exported, bare_cpu / exported_cpu);
    Row("SQLite: history database export", rows, exported, note);
  }

  struct Source {
    const char* Name;
    std::string Connection;
    bool PostgreSql = false;
  };
  std::vector<Source> sources = {{"SQLite ODBC driver", "Driver={SQLite3};Database=" +
                                                            (dir / "tarvelo-bench-odbc.db").string() +
                                                            ";"}};
  if (const char* c = std::getenv("TARVELO_PG_CONNECTION"); c && *c)
    sources.push_back({"PostgreSQL, fsync off", c, true});
  if (const char* c = std::getenv("TARVELO_PG_DURABLE_CONNECTION"); c && *c)
    sources.push_back({"PostgreSQL, default durability", c, true});
  for (const Source& s : sources) {
    const std::string arrays = std::string(s.Name) + ": batches";
    const std::string old_batches = std::string(s.Name) + ": batches of 2,000 (before)";
    const std::string single = std::string(s.Name) + ": one row at a time";
    FillScan(*ScanResult, rows);
    if (wanted(arrays)) {
      std::optional<double> seconds = ExportOdbc(s.Connection, EnvRows("TARVELO_BENCH_BATCH", 10000));
      char note[64];
      std::snprintf(note, sizeof note, "%.2f processor seconds here", g_cpu_seconds);
      Row(arrays.c_str(), rows, seconds, seconds ? note : "");
    }
    // The commit cadence of earlier versions, beside the present one.
    if (wanted(old_batches) && !std::getenv("TARVELO_BENCH_BATCH")) {
      std::optional<double> seconds = ExportOdbc(s.Connection, 2000);
      char note[64];
      std::snprintf(note, sizeof note, "%.2f processor seconds here", g_cpu_seconds);
      Row(old_batches.c_str(), rows, seconds, seconds ? note : "");
    }
    const std::string native = std::string(s.Name) + ": libpq COPY";
    const std::string floor = std::string(s.Name) + ": psql \\copy (floor)";
    if (s.PostgreSql && (wanted(native) || wanted(floor))) {
      const std::string conninfo = PostgreSqlConnInfoOfOdbc(s.Connection);
      const std::string table = UniqueTable();
      std::optional<double> copied = ExportNative(conninfo, table);
      char note[96];
      std::snprintf(note, sizeof note, "%.2f processor seconds here", g_cpu_seconds);
      Row(native.c_str(), rows, copied, copied ? note : "");
      if (copied) {
        std::optional<double> bare = PsqlCopy(conninfo, table, (dir / "tarvelo-bench.copy").string());
        if (bare) std::snprintf(note, sizeof note, "libpq COPY takes %.2f x the floor's time", *copied / *bare);
        Row(floor.c_str(), rows, bare, bare ? note : "");
      }
    }
    FillScan(*ScanResult, single_rows);
    if (wanted(single)) Row(single.c_str(), single_rows, ExportOdbc(s.Connection, 1));
  }
  if (wanted("catalogue row")) {
    std::printf("\n| %-58s | %9s | %9s | %9s |\n", "catalogue row per scan", "ms", "with sums",
                "more ms");
    std::printf("|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    {
      TSqliteConnection db(file);
      CatalogueRowCost("history database (SQLite)", db, TBackEnd::Sqlite, true);
    }
    std::filesystem::remove(file);
    for (const Source& s : sources) {
      TOdbcConnection db;
      try {
        db.Connect(s.Connection);
      } catch (const std::exception&) {
        continue;
      }
      CatalogueRowCost(s.Name, db, TBackEnd::Odbc, false);
    }
  }
  std::filesystem::remove(dir / "tarvelo-bench-odbc.db");
  delete ScanResult;
  return 0;
}
