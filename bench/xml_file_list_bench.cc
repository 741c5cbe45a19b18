// Writing the XML file list of a large synthetic scan (entries spread over
// folders, a few owners), to see the cost per entry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "config/language_handler.h"
#include "config/settings.h"
#include "reports/report_file.h"
#include "reports/xml_file_list.h"
#include "scan/scan_details.h"

namespace {

// Replaces the global scan with `entries` files spread round-robin over 1000 folders and four
// owners. Settings is kept if one already exists.
void FillScan(int64_t entries) {
  LanguageStrings.assign(700, "bytes");
  UnitStrings = {"", "KB", "MB", "GB", "TB"};
  if (!Settings) Settings = new TSettingsObject();
  delete ScanResult;
  ScanResult = new TScanDetails();
  for (int i = 0; i < 1000; ++i) ScanResult->Folders.push_back("/srv/data/project " + std::to_string(i) + "/sub/");
  for (int i = 0; i < 4; ++i) ScanResult->Users.push_back(TUserData{"user" + std::to_string(i), {}, {}, {}});
  ScanResult->Files.reserve(entries);
  for (int64_t i = 0; i < entries; ++i) {
    TFileObject f;
    f.FilePathIndex = static_cast<int32_t>(i % 1000);
    // The '&' in each name must be escaped in XML, so every row exercises escaping.
    ScanResult->SetName(f, "document & copy " + std::to_string(i) + ".txt");
    f.FileSize = i * 37;
    // Size on disk is rounded up to whole 4096-byte blocks: i = 1 gives 37 bytes and 4096 on disk.
    ScanResult->SetSizeOnDisk(f, (i * 37 + 4095) / 4096 * 4096);
    ScanResult->SetDatesAndTimes(f, 20190118, 905);
    f.FileCategory = 2;
    ScanResult->SetOwner(f, static_cast<int32_t>(i % 4));
    ScanResult->Files.push_back(f);
  }
}

void BM_WriteXMLFileList(benchmark::State& state) {
  // The scan is built before the timed loop, so only writing is measured.
  FillScan(state.range(0));
  const std::string path = "/tmp/tarvelo-bench-file-list.xml";
  for (auto _ : state) {
    TReportFile out;
    if (!out.Create(path)) state.SkipWithError("cannot create the output file");
    WriteXMLFileListDocument(out);
    out.Close();
  }
  // Items per iteration equal the entry count, so the reported rate is entries per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The written file is deleted after the run.
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteXMLFileList)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
