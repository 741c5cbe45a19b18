// Rows per second of the ncdu export for a synthetic 1,000,000-entry scan,
// beside the CSV file list of the same scan and a bare floor (each entry's
// name and two sizes appended to a buffer and written out), in one run.
// Run: build-bench/ncdu_export_bench (built with -DTARVELO_BENCH=ON).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "config/language_handler.h"
#include "config/report_options.h"
#include "config/settings.h"
#include "driver/globals.h"
#include "reports/csv_report.h"
#include "reports/ncdu_export.h"
#include "reports/report_file.h"
#include "scan/display_tables.h"
#include "util/text.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kFolders = 20000;  // a folder entry each, eight sub-folders per folder

std::filesystem::path g_dir;

// A real tree: every folder but the first has its entry in its parent, and the
// entries stand in ascending size order, as the analysis leaves them.
void SetUpScan() {
  g_dir = std::filesystem::temp_directory_path() / ("tarvelo-bench-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(g_dir);
  setenv("HOME", g_dir.c_str(), 1);  // the data folder is made below it
  for (int i = 0; i < 800; ++i) LanguageStrings.push_back("Text " + std::to_string(i));
  UnitStrings = {"", "KB", "MB", "GB", "TB"};
  SetupDisplayTables();
  SystemInfo = new TSystemGlobal();
  Settings = new TSettingsObject();
  Settings->General.ShowStatusOutput = false;  // the writers' status lines
  ScanResult = new TScanDetails();
  TScanDetails& scan = *ScanResult;
  for (const char* owner : {"root", "www-data", "alice", "bob"}) {
    scan.Users.push_back({});
    scan.Users.back().Name = owner;
  }

  // Entries made folder by folder, as the walk records them: each folder's
  // sub-folders, then its files.
  std::mt19937 random(42);
  const int files_per_folder = (kEntries - (kFolders - 1)) / kFolders;
  scan.Folders.reserve(kFolders);
  scan.Folders.push_back("/srv/data/");
  scan.Files.reserve(kEntries);
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int k = folder * 8 + 1; k <= folder * 8 + 8 && k < kFolders; ++k) {
      TFileObject& e = scan.Files.emplace_back();
      e.FilePathIndex = folder;
      e.FileName = "folder " + std::to_string(k);
      e.Attributes = kAttrDirectory;
      e.UnixMode = 040755;
      e.UnixDevice = 2049;
      e.UnixModified = 1700000000 + static_cast<int64_t>(random() % 10000000);
    }
    const int files = folder == kFolders - 1 ? kEntries - static_cast<int>(scan.Files.size()) : files_per_folder;
    for (int n = 0; n < files; ++n) {
      const size_t i = scan.Files.size();
      TFileObject& e = scan.Files.emplace_back();
      e.FilePathIndex = folder;
      e.FileName = "report_" + std::to_string(i) + ".dat";
      if (i % 1000 == 7) e.FileName = "quote \"and\\ back\x01slash\xff\".txt";
      e.FileSize = static_cast<int64_t>(random() % 50000000);
      e.FileSizeOnDisk = (e.FileSize + 4095) / 4096 * 4096;
      e.FileDateC = e.FileDateA = e.FileDateM = 20230101;
      e.FileCategory = static_cast<uint16_t>(1 + random() % 19);
      e.Owner = static_cast<int32_t>(random() % 4);
      e.UnixMode = 0100644;
      e.UnixOwner = static_cast<uint32_t>(random() % 4) * 1000;
      e.UnixGroup = 100;
      e.UnixLinks = i % 500 == 0 ? 2 : 1;
      e.UnixInode = i + 12;
      e.UnixDevice = 2049;
      e.UnixModified = 1700000000 + static_cast<int64_t>(random() % 10000000);
    }
  }
  // The folder paths in the order the walk enters them does not matter here:
  // every folder's path is its parent's and its own name.
  for (int k = 1; k < kFolders; ++k)
    scan.Folders.push_back(scan.Folders[(k - 1) / 8] + "folder " + std::to_string(k) + "/");
  std::stable_sort(scan.Files.begin(), scan.Files.end(),
                   [](const TFileObject& a, const TFileObject& b) { return a.FileSize < b.FileSize; });
}

void Rate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEntries, benchmark::Counter::kIsRate);
}

void BM_NcduExport(benchmark::State& state) {
  if (!ScanResult) SetUpScan();
  const std::string file = (g_dir / "scan.json").string();
  for (auto _ : state) WriteNcduExport(file);
  Rate(state);
}

void BM_CsvFileList(benchmark::State& state) {
  if (!ScanResult) SetUpScan();
  TCSVReportOptions options;
  options.CSVData = 1;
  options.CSVTitles = true;
  options.Category = -1;
  options.CSVUnits = 1;
  const std::string file = (g_dir / "list.csv").string();
  for (auto _ : state) WriteCSVReport(file, options);
  Rate(state);
}

// The floor: name and two sizes per entry through the same buffered file.
void BM_Floor(benchmark::State& state) {
  if (!ScanResult) SetUpScan();
  const std::string file = (g_dir / "floor.txt").string();
  for (auto _ : state) {
    TReportFile out;
    if (!out.Create(file)) state.SkipWithError("cannot create the floor file");
    out.KeepBytes();
    for (const TFileObject& e : ScanResult->Files) {
      std::string& b = out.Buffer();
      b += e.FileName;
      b += ',';
      AppendNumber(b, e.FileSize);
      b += ',';
      AppendNumber(b, e.FileSizeOnDisk);
      b += '\n';
      out.Checkpoint();
    }
    out.Close();
  }
  Rate(state);
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvFileList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NcduExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ignored);
  return 0;
}
