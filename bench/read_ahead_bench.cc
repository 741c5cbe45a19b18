// How much of a walk the reading threads read before the walk reaches it,
// on two trees in a memory file system, with a visitor that takes a
// millisecond per folder (as a scan that describes entries at length does):
//  - wide: 3 folders of 6 of 6, each of 200 files; the threads should have
//    read nearly every folder ahead (all but the few the walk reaches as
//    they come);
//  - far: a first folder of 12,000 files with 90 sub-folders, then a folder
//    of 9,000 files the threads read while the walk is still in the first
//    (the walk takes 200 ms there): that far folder must not keep them from
//    the sub-folders of the first.
// The share of folders read ahead is in the counter `read_ahead` (1.0: all);
// how near to 1.0 it comes depends on the machine's load, which is why it is
// measured here and not asserted in a test.
// Build with -DTARVELO_BENCH=ON and run build/read_ahead_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/tree_walk.h"

namespace {

namespace fs = std::filesystem;

struct SlowVisitor : TTreeVisitor {
  size_t folders = 0;
  int slow_folder = -1;  // the folder (by order entered) that takes 200 ms
  void FolderEntered(const std::string&, int64_t) override {
    ++folders;
    const bool slow = static_cast<int>(folders) == slow_folder;
    std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 200 : 1));
  }
  int64_t Entry(const std::string&, const platform::DirectoryEntry& e, TWalkState) override {
    return e.IsFolder ? 1 : 0;
  }
};

struct Scratch {
  fs::path root;
  Scratch() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("tarvelo-read-ahead-bench-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Scratch() { fs::remove_all(root); }
  void Files(const fs::path& dir, int count) const {
    fs::create_directories(root / dir);
    for (int f = 0; f < count; ++f) std::ofstream(root / dir / ("f" + std::to_string(f)));
  }
  std::string Start() const { return root.string() + "/"; }
};

void Report(benchmark::State& state, const std::vector<TWalkCounts>& runs) {
  double share = 0;
  for (const TWalkCounts& c : runs) share += static_cast<double>(c.ReadAhead) / static_cast<double>(c.Folders);
  state.counters["read_ahead"] = runs.empty() ? 0 : share / static_cast<double>(runs.size());
  state.counters["folders"] = runs.empty() ? 0 : static_cast<double>(runs.front().Folders);
}

void BM_ReadAheadWide(benchmark::State& state) {
  Scratch s;
  for (int a = 0; a < 3; ++a) {
    const fs::path top = "a" + std::to_string(a);
    s.Files(top, 200);
    for (int b = 0; b < 6; ++b) {
      const fs::path mid = top / ("b" + std::to_string(b));
      s.Files(mid, 200);
      for (int c = 0; c < 6; ++c) s.Files(mid / ("c" + std::to_string(c)), 200);
    }
  }
  std::vector<TWalkCounts> runs;
  for (auto _ : state) {
    SlowVisitor v;
    runs.push_back(WalkTree(s.Start(), v, 3));
  }
  Report(state, runs);
}
BENCHMARK(BM_ReadAheadWide)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadAheadPastAFarFolder(benchmark::State& state) {
  Scratch s;
  fs::create_directories(s.root / "p");
  fs::create_directories(s.root / "q");
  std::vector<std::string> order;  // as the walk enters them
  for (const auto& e : fs::directory_iterator(s.root)) order.push_back(e.path().filename().string());
  s.Files(order[0], 12000);
  s.Files(order[1], 9000);
  for (int sub = 0; sub < 30; ++sub)
    for (int b = 0; b < 3; ++b) fs::create_directories(s.root / order[0] / ("s" + std::to_string(sub)) / ("b" + std::to_string(b)));
  std::vector<TWalkCounts> runs;
  for (auto _ : state) {
    SlowVisitor v;
    v.slow_folder = 2;
    runs.push_back(WalkTree(s.Start(), v, 4));
  }
  Report(state, runs);
}
BENCHMARK(BM_ReadAheadPastAFarFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
