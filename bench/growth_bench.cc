// Time of the growth report's reading of history for a 1,000,000-entry scan
// (TARVELO_BENCH_GROWTH_ROWS): the scan before is read back from its file
// table in the history database and compared with the current scan, against
// the floor of stepping through the same rows with no work per row; and the
// same through ODBC from the PostgreSQL data source of TARVELO_PG_CONNECTION.
// Build with -DTARVELO_BENCH=ON and run build/growth_bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "history/classic_writer.h"
#include "history/folder_history.h"
#include "history/growth/growth_history.h"
#include "history/sqlite_connection.h"
#include "history/table_names.h"

namespace {

namespace fs = std::filesystem;

// Names both the folder-history subfolder and the computer part of the file table name.
constexpr const char* kComputer = "bench";

// A tree of `entries` entries below 40 top-level folders; `generation` 1 has
// every tenth file grown and one file in a thousand more in the last folders.
TScanDetails MakeScan(size_t entries, int generation, const std::string& date) {
  // Folder 0 is the scan root, and generated folder f sits at index f + 1, which is why
  // FilePathIndex is f + 1. With 1,000,000 entries that makes 25,000 folders of 40 files.
  TScanDetails scan;
  scan.ScanPath = "/srv/share/";
  scan.ScanDateInt = date;
  scan.Users = {{"root"}, {"alice"}, {"bob"}, {"www-data"}};
  const size_t files_per_folder = 40;
  const size_t folders = entries / files_per_folder;
  scan.Folders.push_back(scan.ScanPath);
  for (size_t f = 0; f < folders; ++f)
    scan.Folders.push_back(scan.ScanPath + "top" + std::to_string(f % 40) + "/sub" +
                           std::to_string(f) + "/");
  scan.Files.reserve(entries + entries / 1000);
  for (size_t f = 0; f < folders; ++f) {
    const size_t count = files_per_folder + (generation && f % 40 >= 36 && f % 25 == 0 ? 1 : 0);
    for (size_t k = 0; k < count; ++k) {
      TFileObject e;
      e.FilePathIndex = static_cast<int32_t>(f + 1);
      // Files whose k is a multiple of 3 are logs and the rest data files: file0.log, file1.dat,
      // file2.dat, file3.log.
      scan.SetName(e, "file" + std::to_string(k) + (k % 3 ? ".dat" : ".log"));
      // In generation 1, files with k = 0, 10, 20, 30 grow by 4096. For f = 1 and k = 10 the size
      // is 131 + 170 = 301 in generation 0 and 4397 in generation 1.
      e.FileSize = static_cast<int64_t>((f * 131 + k * 17) % 100000) +
                   (generation && k % 10 == 0 ? 4096 : 0);
      e.FileCategory = static_cast<uint16_t>(1 + k % 19);
      scan.SetOwner(e, static_cast<int32_t>(k % scan.Users.size()));
      scan.Files.push_back(std::move(e));
    }
  }
  // Count and total are derived from the finished file list, so they agree with whatever rows were
  // made.
  scan.FileCount = static_cast<int32_t>(scan.Files.size());
  for (const TFileObject& e : scan.Files) scan.TotalSize += e.FileSize;
  return scan;
}

// Built once. It stores the earlier scan on disk, both as folder history and as a file table in
// the history database, and keeps the later scan plus a request that points at it.
struct TBenchHistory {
  fs::path Folder = fs::temp_directory_path() / "tarvelo-growth-bench";
  TScanDetails Current;
  TGrowthRequest Request;
  std::string Table;

  explicit TBenchHistory(size_t entries) {
    // Removes what an interrupted earlier run left behind, so the table and history start empty.
    fs::remove_all(Folder);
    fs::create_directories(Folder / "FolderHistory" / kComputer);
    const std::string users = Folder.string() + "/";
    TScanDetails previous = MakeScan(entries, 0, "20240301120000");
    AppendFolderHistory(previous, users, kComputer);
    Table = ClassicFileTableName(previous.ScanPath, previous.ScanDateInt, kComputer, 0);
    TTarveloQuorvane writer;
    writer.FHistoryDatabase = HistoryDatabaseFile(users);
    fs::create_directories(fs::path(writer.FHistoryDatabase).parent_path());
    *ScanResult = std::move(previous);
    writer.CreateNewFileTable(Table);
    writer.PopulateFileTable(Table);
    // The current scan is generation 1, so the growth report finds grown files against the stored
    // generation 0.
    Current = MakeScan(entries, 1, "20240308120000");
    Request.Scan = &Current;
    Request.UsersPath = users;
    Request.Computer = kComputer;
    Request.HistoryDatabase = writer.FHistoryDatabase;
    // 2^40 bytes (1,099,511,627,776) of free space.
    Request.FreeBytes = int64_t{1} << 40;
  }
  ~TBenchHistory() { fs::remove_all(Folder); }
};

size_t Rows() {
  const char* v = std::getenv("TARVELO_BENCH_GROWTH_ROWS");
  // Unset or empty means 1,000,000. Text strtoull cannot read gives 0.
  return v && *v ? std::strtoull(v, nullptr, 10) : 1000000;
}

TBenchHistory& History() {
  // A function-local static: the costly setup runs on the first benchmark that asks and is shared
  // by all three. The folder is removed at program exit.
  static TBenchHistory history(Rows());
  return history;
}

void BM_GrowthFromHistoryDatabase(benchmark::State& state) {
  TBenchHistory& h = History();
  for (auto _ : state) {
    TGrowthData data = LoadGrowth(h.Request);
    // Every iteration must find the stored scan; otherwise the timing would measure a report
    // without a comparison.
    if (!data.HasPrevious) state.SkipWithError("the scan before was not found");
    benchmark::DoNotOptimize(data);
  }
  state.counters["entries_per_second"] = benchmark::Counter(
      static_cast<double>(h.Current.Files.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// The floor: the same query, every row fetched and its values touched.
void BM_FloorStepThroughRows(benchmark::State& state) {
  TBenchHistory& h = History();
  for (auto _ : state) {
    // The connection is opened inside the loop, as LoadGrowth does its own reading, so both
    // timings include opening the database.
    TSqliteConnection db(h.Request.HistoryDatabase);
    auto rows = db.Query("SELECT FilePath, FileName, FileSize, Category, Directory, Owner FROM \"" +
                         h.Table + "\"");
    int64_t sum = 0;
    while (rows->Next()) sum += rows->Int(2) + static_cast<int64_t>(rows->Text(1).size());
    benchmark::DoNotOptimize(sum);
  }
  state.counters["entries_per_second"] = benchmark::Counter(
      static_cast<double>(h.Current.Files.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// The same history in PostgreSQL: the file table filled by the server from
// the formula of MakeScan, then read back through ODBC.
void BM_GrowthFromPostgresql(benchmark::State& state) {
  const char* connection = std::getenv("TARVELO_PG_CONNECTION");
  if (!connection || !*connection) {
    state.SkipWithError("TARVELO_PG_CONNECTION is not set (source scripts/test-services.sh and "
                        "call start_test_services)");
    return;
  }
  TBenchHistory& h = History();
  TTarveloQuorvane writer;
  if (!writer.InitODBC(connection)) {
    state.SkipWithError("cannot connect to the PostgreSQL data source");
    return;
  }
  writer.FUseODBC = true;
  // Dropping first lets a rerun replace the table left by a run that stopped before its final
  // drop.
  writer.QvODBC->Execute("DROP TABLE IF EXISTS \"" + h.Table + "\"");
  writer.CreateNewFileTable(h.Table);
  // The root entry in Folders has no generated files, so it is not counted.
  const size_t folders = (h.Current.Folders.size() - 1);
  // The server generates generation 0 itself: f runs over every folder, k over 40 files, with the
  // same name, size and category formulas. Owner k % 4 is shifted by 1 because SQL arrays start at
  // 1.
  writer.QvODBC->Execute(
      "INSERT INTO \"" + h.Table + "\" SELECT '/srv/share/top' || (f % 40) || '/sub' || f || '/', "
      "f + 1, 'file' || k || CASE WHEN k % 3 <> 0 THEN '.dat' ELSE '.log' END, "
      "(f * 131 + k * 17) % 100000, 0, 20240301, 20240301, 20240301, 1 + k % 19, 0, 0, 0, 0, 1, "
      "0, (ARRAY['root','alice','bob','www-data'])[1 + k % 4] FROM generate_series(0, " +
      std::to_string(folders - 1) + ") f, generate_series(0, 39) k");
  // A copy, so the shared Request used by the local benchmark keeps reading the local database.
  TGrowthRequest request = h.Request;
  request.UseServer = true;
  request.Server.OdbcConnection = connection;
  for (auto _ : state) {
    TGrowthData data = LoadGrowth(request);
    if (!data.HasPrevious) state.SkipWithError("the scan before was not found");
    benchmark::DoNotOptimize(data);
  }
  // The table is dropped only after timing, so cleanup is not counted.
  writer.QvODBC->Execute("DROP TABLE \"" + h.Table + "\"");
  state.counters["entries_per_second"] = benchmark::Counter(
      static_cast<double>(h.Current.Files.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// Few iterations because each one reads the whole table. Wall-clock time counts the waiting on
// disk and server.
BENCHMARK(BM_FloorStepThroughRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrowthFromHistoryDatabase)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrowthFromPostgresql)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The history setup writes into ScanResult, so it must exist before the benchmarks start, and it
  // is deleted after they finish.
  ScanResult = new TScanDetails();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete ScanResult;
  return 0;
}
