// Rows per second of the ncdu export for a synthetic 1,000,000-entry scan,
// beside the CSV file list of the same scan and a bare floor (each entry's
// name and two sizes appended to a buffer and written out), in one run.
// Run: build-bench/ncdu_export_bench (built with -DTARVELO_BENCH=ON).
#include <algorithm>
#include <random>
#include <string>

#include "bench/report_bench_support.h"
#include "config/settings.h"
#include "reports/ncdu_export.h"
#include "reports/report_file.h"
#include "util/text.h"

namespace {

using bench_support::CountRows;
using bench_support::g_dir;

constexpr int kEntries = 1000000;
constexpr int kFolders = 20000;  // a folder entry each, eight sub-folders per folder

// A real tree: every folder but the first has its entry in its parent, and the
// entries stand in ascending size order, as the analysis leaves them.
void SetUpScan() {
  TScanDetails& scan = bench_support::SetUpReportGlobals();
  Settings = new TSettingsObject();
  Settings->General.ShowStatusOutput = false;  // the writers' status lines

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
  // Each folder's path is its parent's and its own name; the writers do not
  // depend on the order of the folder list.
  for (int k = 1; k < kFolders; ++k)
    scan.Folders.push_back(scan.Folders[(k - 1) / 8] + "folder " + std::to_string(k) + "/");
  std::stable_sort(scan.Files.begin(), scan.Files.end(),
                   [](const TFileObject& a, const TFileObject& b) { return a.FileSize < b.FileSize; });
}

void BM_NcduExport(benchmark::State& state) {
  if (!ScanResult) SetUpScan();
  const std::string file = (g_dir / "scan.json").string();
  for (auto _ : state) WriteNcduExport(file);
  CountRows(state, kEntries);
}

void BM_CsvFileList(benchmark::State& state) {
  if (!ScanResult) SetUpScan();
  bench_support::WriteCsvFileListEachIteration(state, 1);
  CountRows(state, kEntries);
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
  CountRows(state, kEntries);
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvFileList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NcduExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench_support::RunBenchmarks(argc, argv); }
