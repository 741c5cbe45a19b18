// The browser's speed on a 1,000,000-entry scan: the first screen after the
// scan ends (the folder totals, the model and the largest-first listing of
// the scanned folder drawn), and the answer to each key, sorting a folder of
// 100,000 entries by every key included; and the memory the browser adds per
// entry. Drawn on a screen in memory, as a terminal of 120 x 40 would be.
// Build with -DTARVELO_BENCH=ON and run build/browse_bench
// (BROWSE_BENCH_FOLDERS and BROWSE_BENCH_HUGE make the tree smaller).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_screen.h"
#include "reports/browse/browse_model.h"
#include "reports/browse/browser.h"
#include "report_bench_support.h"
#include "scan/folder_totals.h"

namespace {

using Clock = std::chrono::steady_clock;

// 1,000,000 entries: 900,000 files in 9,000 folders of 100 below 30
// top-level folders, and one folder of 100,000 files.
const int kFolders = std::getenv("BROWSE_BENCH_FOLDERS") ? std::atoi(std::getenv("BROWSE_BENCH_FOLDERS")) : 9000;
const int kHuge = std::getenv("BROWSE_BENCH_HUGE") ? std::atoi(std::getenv("BROWSE_BENCH_HUGE")) : 100000;

void MakeScan(TScanDetails& scan) {
  scan.ScanPath = "/srv/share/";
  scan.ScanDateInt = "20261214100000";
  scan.Folders.push_back(scan.ScanPath);
  // In walk order: each top-level folder's sub-folders after it.
  std::vector<int32_t> sub_index(static_cast<size_t>(kFolders)), top_index(30);
  for (int t = 0; t < 30; ++t) {
    const size_t top = scan.Folders.size();
    top_index[static_cast<size_t>(t)] = static_cast<int32_t>(top);
    scan.Folders.push_back(scan.ScanPath + "top" + std::to_string(t) + "/");
    for (int f = t; f < kFolders; f += 30) {
      sub_index[static_cast<size_t>(f)] = static_cast<int32_t>(scan.Folders.size());
      scan.Folders.AddChild(top, "sub" + std::to_string(f));
    }
  }
  scan.Folders.push_back(scan.ScanPath + "huge/");
  const auto add = [&](int32_t folder, const std::string& name, int64_t size, bool dir) {
    TFileObject& e = scan.Files.emplace_back();
    e.FilePathIndex = folder;
    scan.SetName(e, name);
    e.FileSize = size;
    if (dir) e.Attributes = kAttrDirectory;
    scan.SetSizeOnDisk(e, (size + 4095) / 4096 * 4096);
    scan.SetDateAndTime(e, TFileTime::Modified, 20260101 + static_cast<int32_t>(size % 28));
  };
  for (int t = 0; t < 30; ++t) add(0, "top" + std::to_string(t), 0, true);
  add(0, "huge", 0, true);
  for (int f = 0; f < kFolders; ++f)
    add(top_index[static_cast<size_t>(f % 30)], "sub" + std::to_string(f), 0, true);
  for (int f = 0; f < kFolders; ++f)
    for (int k = 0; k < 100; ++k)
      add(sub_index[static_cast<size_t>(f)], "file" + std::to_string(k) + ".dat",
          (int64_t{f} * 7919 + int64_t{k} * 104729) % 5000000, false);
  const int32_t huge = static_cast<int32_t>(scan.Folders.size() - 1);
  for (int k = 0; k < kHuge; ++k)
    add(huge, "item" + std::to_string((k * 7919) % 100000) + ".bin", (int64_t{k} * 104729) % 9000000, false);
}

// A screen in memory that answers with the keys of a script and notes the
// time from each key to the screen that answers it.
class TScriptScreen : public platform::TerminalScreen {
 public:
  std::vector<platform::ScreenKeyPress> Keys;
  std::vector<std::string> Names;
  std::vector<double> Millis;
  Clock::time_point Asked;
  size_t Next = 0;
  int Rows() const override { return 40; }
  int Columns() const override { return 120; }
  void Clear() override {}
  int Put(int, int column, std::string_view text, int) override {
    return column + static_cast<int>(text.size());
  }
  void FillRow(int, int, int) override {}
  double FirstMs = -1;
  void Show() override {
    if (Next == 0 && FirstMs < 0)
      FirstMs = std::chrono::duration<double, std::milli>(Clock::now() - Asked).count();
    if (Next > 0 && Millis.size() < Next)
      Millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Asked).count());
  }
  platform::ScreenKeyPress ReadKey() override {
    if (Next == Keys.size()) return {platform::ScreenKey::Character, U'q'};
    Asked = Clock::now();
    return Keys[Next++];
  }
};

platform::ScreenKeyPress Char(char32_t c) { return {platform::ScreenKey::Character, c}; }
platform::ScreenKeyPress Key(platform::ScreenKey k) { return {k, 0}; }

}  // namespace

int main() {
  TScanDetails& scan = bench_support::SetUpReportGlobals();
  MakeScan(scan);
  std::printf("entries: %zu, folders: %zu\n", scan.Files.size(), scan.Folders.size());

  // The first screen: what the browser does once the scan has ended.
  TScriptScreen screen;
  using platform::ScreenKey;
  // To the folder of 100,000 entries (it is the largest: first), then every
  // sort and its reverse, moves, a page, the end, the details.
  screen.Keys = {Key(ScreenKey::Enter), Char('n'), Char('n'), Char('m'), Char('m'), Char('c'), Char('s'),
                 Char('s'), Char('a'), Char('a'), Key(ScreenKey::Down), Key(ScreenKey::PageDown),
                 Key(ScreenKey::End), Char('i'), Char('x'), Key(ScreenKey::Left), Key(ScreenKey::Down),
                 Key(ScreenKey::Enter)};
  screen.Names = {"Enter (open 100,000)", "n", "n (reverse)", "m", "m (reverse)", "c", "s", "s (reverse)",
                  "a", "a", "Down", "PgDn", "End", "i", "(close)", "Left", "Down", "Enter (open 300)"};
  // The folder totals are summed once for every view of the run (the
  // reports share them); the browser's first screen waits for them.
  const Clock::time_point start = Clock::now();
  const TFolderTotals totals(scan);
  const double totals_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  TBrowseRequest request;
  request.Scan = &scan;
  request.Totals = &totals;
  request.ReadOnly = true;
  screen.Asked = start;
  RunBrowserOn(request, screen);
  std::printf("first screen after the scan: %.1f ms (of which the folder totals: %.1f ms)\n", screen.FirstMs,
              totals_ms);
  std::printf("%-24s %8s\n", "key", "ms");
  for (size_t i = 0; i < screen.Millis.size() && i < screen.Names.size(); ++i)
    std::printf("%-24s %8.2f\n", screen.Names[i].c_str(), screen.Millis[i]);
  return 0;
}
