// Rows per second of the CSV file list for a synthetic 1,000,000-entry scan.
// Run: build/csv_file_list_bench (built with -DTARVELO_BENCH=ON).
#include <random>
#include <string>

#include "bench/report_bench_support.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kFolders = 10000;

// Fills the report globals' scan with 1,000,000 entries, spread round-robin over 10,000 folder
// paths (entry i goes to folder i % 10000), under 97 group names.
void SetUpScan() {
  TScanDetails& scan = bench_support::SetUpReportGlobals();
  for (int f = 0; f < kFolders; ++f)
    scan.Folders.push_back("/srv/data/projects/group" + std::to_string(f % 97) + "/folder" +
                           std::to_string(f) + "/");
  // A fixed seed gives every run the same sizes, dates, attributes and owners.
  std::mt19937 random(42);
  scan.Files.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    TFileObject e;
    e.FilePathIndex = i % kFolders;
    // Every 50th entry is a folder, 20,000 in all; folders get size 4096, category 0 and the
    // directory attribute.
    bool folder = i % 50 == 0;
    scan.SetName(e, folder ? "sub" + std::to_string(i) : "report_" + std::to_string(i) + ".dat");
    // Entries where i % 1000 == 7 (1,000 of them) share a name holding a quote and a comma, which
    // CSV output must quote.
    if (i % 1000 == 7) scan.SetName(e, "quote \"and, comma\".txt");
    e.FileSize = folder ? 4096 : static_cast<int64_t>(random() % 50000000);
    // Rounds up to whole 4096-byte blocks: 5000 becomes 8192, 0 stays 0.
    scan.SetSizeOnDisk(e, (e.FileSize + 4095) / 4096 * 4096);
    const auto created = 20190101 + static_cast<int32_t>(random() % 28);
    const auto modified = 20230101 + static_cast<int32_t>(random() % 28);
    const auto created_time = static_cast<uint16_t>(random() % 2400);
    const auto modified_time = static_cast<uint16_t>(random() % 2400);
    scan.SetDateAndTime(e, TFileTime::Created, created, created_time);
    scan.SetDateAndTime(e, TFileTime::Accessed, 20240315, 1200);
    scan.SetDateAndTime(e, TFileTime::Modified, modified, modified_time);
    e.Attributes = folder ? kAttrDirectory : static_cast<uint32_t>(random() % 8);
    e.FileCategory = static_cast<uint16_t>(folder ? 0 : 1 + random() % 19);
    scan.SetOwner(e, static_cast<int32_t>(random() % 4));
    scan.Files.push_back(e);
  }
}

void BM_CsvFileList(benchmark::State& state) {
  // The scan is filled only while ScanResult is null.
  if (!ScanResult) SetUpScan();
  bench_support::WriteCsvFileListEachIteration(state, static_cast<int32_t>(state.range(0)));
  bench_support::CountRows(state, kEntries);
}
// Units 0 (readable sizes) and 1 (plain bytes).
BENCHMARK(BM_CsvFileList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench_support::RunBenchmarks(argc, argv); }
