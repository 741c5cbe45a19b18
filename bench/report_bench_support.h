#pragma once
// What the report benchmarks share: a synthetic scan's surroundings (a private
// data folder below a temporary HOME, placeholder language texts, the global
// objects, four owners) and a main() that removes the folder afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "config/language_handler.h"
#include "config/report_options.h"
#include "config/system_global.h"
#include "reports/csv_report.h"
#include "scan/display_tables.h"
#include "scan/scan_details.h"

namespace bench_support {

inline std::filesystem::path g_dir;

// Creates the globals with an empty scan; the caller fills Folders and Files.
inline TScanDetails& SetUpReportGlobals() {
  g_dir = std::filesystem::temp_directory_path() / ("tarvelo-bench-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(g_dir);
  setenv("HOME", g_dir.c_str(), 1);  // the data folder is made below it
  for (int i = 0; i < 800; ++i) LanguageStrings.push_back("Text " + std::to_string(i));
  UnitStrings = {"", "KB", "MB", "GB", "TB"};
  SetupDisplayTables();
  SystemInfo = new TSystemGlobal();
  SystemInfo->CreateDataFolders();
  ScanResult = new TScanDetails();
  for (const char* owner : {"root", "www-data", "alice", "bob"}) {
    ScanResult->Users.push_back({});
    ScanResult->Users.back().Name = owner;
  }
  return *ScanResult;
}

// The CSV file list of the scan in `ScanResult`, sizes in `units`, written
// once per iteration: the yardstick of the other file lists.
inline void WriteCsvFileListEachIteration(benchmark::State& state, int units) {
  TCSVReportOptions options;
  options.CSVData = 1;
  options.CSVTitles = true;
  options.Category = -1;
  options.CSVUnits = units;
  const std::string file = (g_dir / "list.csv").string();
  for (auto _ : state) WriteCSVReport(file, options);
}

// Rows per second of a benchmark that writes `rows` rows per iteration.
inline void CountRows(benchmark::State& state, int64_t rows) {
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate);
}

inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ignored);
  return 0;
}

}  // namespace bench_support
