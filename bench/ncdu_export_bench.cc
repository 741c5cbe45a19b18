// Rows per second of the ncdu export for a synthetic 1,000,000-entry scan,
// beside the CSV file list of the same scan and a bare floor (each entry's
// name and two sizes appended to a buffer and written out), in one run.
// Run: build-bench/ncdu_export_bench (built with -DTARVELO_BENCH=ON).
#include <algorithm>
#include <random>
#include <string>
#include <vector>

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
  // sub-folders, then its files; then put in ascending size order.
  struct TMade {
    int64_t Size;
    int Folder;
    std::string Name;
    bool IsFolder;
    int64_t Modified;
    uint32_t Owner;
    size_t Number;
  };
  std::vector<TMade> made;
  made.reserve(kEntries);
  std::mt19937 random(42);
  const int files_per_folder = (kEntries - (kFolders - 1)) / kFolders;
  scan.Folders.reserve(kFolders);
  scan.Folders.push_back("/srv/data/");
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int k = folder * 8 + 1; k <= folder * 8 + 8 && k < kFolders; ++k)
      made.push_back({0, folder, "folder " + std::to_string(k), true,
                      1700000000 + static_cast<int64_t>(random() % 10000000), 0, made.size()});
    const int files = folder == kFolders - 1 ? kEntries - static_cast<int>(made.size()) : files_per_folder;
    for (int n = 0; n < files; ++n) {
      const size_t i = made.size();
      const int64_t size = static_cast<int64_t>(random() % 50000000);
      made.push_back({size, folder,
                      i % 1000 == 7 ? "quote \"and\\ back\x01slash\xff\".txt" : "report_" + std::to_string(i) + ".dat",
                      false, 1700000000 + static_cast<int64_t>(random() % 10000000),
                      static_cast<uint32_t>(random() % 4), i});
    }
  }
  std::stable_sort(made.begin(), made.end(), [](const TMade& a, const TMade& b) { return a.Size < b.Size; });
  for (const TMade& m : made) {
    TFileObject& e = scan.Files.emplace_back();
    e.FilePathIndex = m.Folder;
    scan.SetName(e, m.Name);
    TEntryDetails details;
    details.Device = 2049;
    details.ModifiedUnix = m.Modified;
    if (m.IsFolder) {
      e.Attributes = kAttrDirectory;
      details.Mode = 040755;
    } else {
      e.FileSize = m.Size;
      scan.SetSizeOnDisk(e, (m.Size + 4095) / 4096 * 4096);
      scan.SetDatesAndTimes(e, 20230101);
      e.FileCategory = static_cast<uint16_t>(1 + m.Number % 19);
      scan.SetOwner(e, static_cast<int32_t>(m.Owner));
      details.Mode = 0100644;
      details.OwnerId = m.Owner * 1000;
      details.GroupId = 100;
      details.LinkCount = m.Number % 500 == 0 ? 2 : 1;
      details.Inode = m.Number + 12;
    }
    scan.SetDetails(e, details);
  }
  // Each folder's path is its parent's and its own name; the writers do not
  // depend on the order of the folder list.
  for (int k = 1; k < kFolders; ++k)
    scan.Folders.push_back(scan.Folders[(k - 1) / 8] + "folder " + std::to_string(k) + "/");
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
      b += ScanResult->NameOf(e);
      b += ',';
      AppendNumber(b, e.FileSize);
      b += ',';
      AppendNumber(b, ScanResult->SizeOnDisk(e));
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
