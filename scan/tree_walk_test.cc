#include "scan/tree_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "tests/support/scratch_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::OpenDescriptors;

struct Recorder : TTreeVisitor {
  std::vector<std::string> events;  // "D path tag", "E path state", "U path"
  std::map<std::string, TWalkState> states;
  std::map<std::string, int64_t> entered_tags;
  int64_t next_tag = 1;
  size_t folders = 0, entries = 0;
  bool keep_events = true;
  int max_descriptors = 0;

  void FolderEntered(const std::string& folder, int64_t tag) override {
    ++folders;
    if (keep_events) events.push_back("D " + folder + " " + std::to_string(tag));
    entered_tags[folder] = tag;
    if (folders % 97 == 0) max_descriptors = std::max(max_descriptors, OpenDescriptors());
  }
  int64_t Entry(const std::string& folder, const platform::DirectoryEntry& e, TWalkState state) override {
    ++entries;
    const std::string path = folder + std::string(e.Name);
    if (keep_events) {
      events.push_back("E " + path + " " + std::to_string(static_cast<int>(state)) + " " +
                       std::to_string(e.Size));
      states[path] = state;
    }
    return e.IsFolder ? next_tag++ : 0;
  }
  void FolderUnreadable(const std::string& folder, const std::string&, bool whole) override {
    events.push_back(std::string(whole ? "U " : "P ") + folder);
  }
};

class TreeWalkTest : public test_support::ScratchTree {};

TEST_F(TreeWalkTest, EveryThreadCountGivesTheEventsOfTheOneThreadWalk) {
  // Wide and nested, with links that must not be followed.
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      std::string dir = "a" + std::to_string(a) + "/b" + std::to_string(b) + "/c";
      Dir(dir);
      for (int f = 0; f < 7; ++f) File(dir + "/f" + std::to_string(f), std::string(f, 'x'));
      File("a" + std::to_string(a) + "/b" + std::to_string(b) + "/g", "gg");
    }
  }
  fs::create_directory_symlink(root_ + "a1", root_ + "a0/up");
  fs::create_directory_symlink(root_, root_ + "a2/b2/c/root");
  // A folder large enough that on a share its entries are described in
  // chunks by several threads, with sub-folders and links among its files.
  Dir("a3/wide");
  for (int f = 0; f < 1500; ++f) {
    const std::string name = "a3/wide/f" + std::to_string(f);
    if (f % 300 == 7)
      Dir(name + "/in");
    else if (f % 250 == 3)
      fs::create_directory_symlink(root_ + "a1", root_ + name);
    else
      File(name, std::string(f % 23, 'w'));
  }
  Recorder one;
  WalkTree(root_, one, 1);
  EXPECT_EQ(one.folders, 1u + 6 + 30 + 30 + 1 + 10);
  EXPECT_EQ(one.states[root_ + "a0/up"], TWalkState::Link);
  EXPECT_EQ(one.states[root_ + "a0"], TWalkState::Entered);
  // Each folder's entries come before any of its sub-folders is entered.
  EXPECT_EQ(one.events[0], "D " + root_ + " 0");
  for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(one.events[i].substr(0, 2), "E ");
  for (int threads : {2, 3, 8, 64}) {
    Recorder many;
    WalkTree(root_, many, threads);
    EXPECT_EQ(many.events, one.events) << threads << " threads";
  }
  // As on a share, where a folder of that size is described in chunks.
  TWalkRules share;
  share.Network = true;
  for (int threads : {2, 32}) {
    Recorder many;
    WalkTree(root_, many, threads, share);
    EXPECT_EQ(many.events, one.events) << threads << " threads on a share";
  }
}

TEST_F(TreeWalkTest, UnreadableFoldersAreReportedAndYieldNothing) {
  Dir("gone");
  Dir("kept/inner");
  struct Vanishing : Recorder {
    std::string victim;
    void FolderEntered(const std::string& folder, int64_t tag) override {
      Recorder::FolderEntered(folder, tag);
      if (folder == victim) fs::remove(folder);
    }
  };
  for (int threads : {1, 2}) {
    Vanishing v;
    v.victim = root_ + "gone/";
    // With helpers the folder may be read before the event: remove it first.
    if (threads > 1) fs::remove(root_ + "gone");
    WalkTree(root_, v, threads);
    if (threads > 1) Dir("gone");
    std::set<std::string> got(v.events.begin(), v.events.end());
    if (threads == 1) {
      EXPECT_TRUE(got.count("U " + root_ + "gone/")) << threads;
      EXPECT_EQ(v.folders, 4u);
    }
    EXPECT_TRUE(got.count("D " + root_ + "kept/inner/ 3") || got.count("D " + root_ + "kept/inner/ 2") ||
                got.count("D " + root_ + "kept/inner/ 1"));
  }
  Recorder missing;
  WalkTree(root_ + "nothing/", missing, 3);
  EXPECT_EQ(missing.folders, 1u);  // the event comes first
  EXPECT_EQ(missing.events.back(), "U " + root_ + "nothing/");
}

// A chain 10,000 folders deep (paths far beyond the system's limit) with a
// file and a side folder at every level: every thread count walks it with a
// bounded number of descriptors whatever the depth.
TEST_F(TreeWalkTest, DeepTreeWithBoundedDescriptors) {
  const int kDepth = 10000;
  const fs::path here = fs::current_path();
  fs::current_path(root_);
  for (int i = 0; i < kDepth; ++i) {
    fs::create_directory("d");
    fs::create_directory("e");  // entered after d's whole subtree
    std::ofstream("f") << "";
    fs::current_path("d");
  }
  fs::current_path(here);
  const int before = OpenDescriptors();
  for (int threads : {1, 3}) {
    Recorder r;
    r.keep_events = false;
    const TWalkCounts counts = WalkTree(root_, r, threads);
    EXPECT_EQ(r.folders, 1u + 2u * kDepth) << threads;
    // What the threads do to order and name the folders they read ahead
    // grows with the folders, not with the square of the depth.
    // (Three or so a folder; a step a level per folder before, 4,000 here.)
    EXPECT_LE(counts.Steps, 20u * r.folders) << threads;
    EXPECT_EQ(r.entries, 3u * kDepth);
    // One per thread, and the few dozen folders held open near the walk.
    EXPECT_LE(r.max_descriptors, before + threads + 2 + 64);
    EXPECT_EQ(OpenDescriptors(), before);
    std::string deepest = root_;
    for (int i = 0; i < kDepth; ++i) deepest += "d/";
    EXPECT_TRUE(r.entered_tags.count(deepest));
    EXPECT_TRUE(r.entered_tags.count(deepest.substr(0, deepest.size() - 2) + "e/"));
  }
}

// A folder moved away while the walk is inside it: what lies below it is
// still read (from the folder held open), and the folders the move did not
// touch are all read, never a namesake where the old path now leads.
TEST_F(TreeWalkTest, FolderMovedDuringTheWalkLosesNothingUntouched) {
  struct Mover : Recorder {
    std::string trigger, from, to;
    void FolderEntered(const std::string& folder, int64_t tag) override {
      Recorder::FolderEntered(folder, tag);
      if (folder == trigger) fs::rename(from, to);
    }
  };
  for (int threads : {1, 4}) {
    // z first: a memory file system lists the newest first, so z comes after a.
    Dir("3/z");
    for (int i = 0; i < 100; ++i) File("3/z/f" + std::to_string(i));
    Dir("3/a/b/c/d");
    for (int i = 0; i < 5; ++i) Dir("3/a/b/c/n" + std::to_string(i) + "/deeper");
    Dir("z/namesake");  // where "../../z" from the moved folder would lead
    Mover m;
    m.trigger = root_ + "3/a/b/";
    m.from = root_ + "3/a";
    m.to = root_ + "a";
    WalkTree(root_, m, threads);
    for (const auto& e : m.events) EXPECT_NE(e[0], 'U') << e << " " << threads;
    EXPECT_EQ(m.entered_tags.count(root_ + "3/z/"), 1u);
    size_t in_z = 0;
    for (const auto& [path, state] : m.states)
      if (path.rfind(root_ + "3/z/f", 0) == 0) ++in_z;
    EXPECT_EQ(in_z, 100u) << threads;
    // 1 + 3 + a,b,c,d + 5 * 2 + z, plus the namesake tree z/, z/namesake.
    EXPECT_EQ(m.folders, 1u + 1u + 4u + 10u + 1u + 2u) << threads;
    fs::remove_all(root_ + "a");
    fs::remove_all(root_ + "3");
    fs::remove_all(root_ + "z");
  }
}

TEST_F(TreeWalkTest, VisitorErrorsEndTheWalkAndStopEverything) {
  Dir("a/b/c");
  Dir("x/y/z");
  struct Thrower : Recorder {
    void FolderEntered(const std::string& folder, int64_t tag) override {
      Recorder::FolderEntered(folder, tag);
      if (folders == 3) throw std::runtime_error("stop");
    }
  };
  const int before = OpenDescriptors();
  for (int threads : {1, 4}) {
    Thrower t;
    EXPECT_THROW(WalkTree(root_, t, threads), std::runtime_error);
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// The reading threads read the folders in the order the walk enters them,
// ahead of it: with a visitor far slower than the reads, the walk never has
// to read a folder itself but the first ones. Each top folder holds more
// entries below it than the threads may hold read ahead: reading the
// folders of one top folder while the walk is still in another would fill
// what may be read ahead with folders it needs only later, and leave it to
// read its own.
TEST_F(TreeWalkTest, ReadingThreadsGiveEveryFolderOfAWideTreeOnce) {
  constexpr int kTops = 3, kWide = 6, kFiles = 200;
  auto folder = [&](const std::string& dir) {
    Dir(dir);
    for (int f = 0; f < kFiles; ++f) File(dir + "/f" + std::to_string(f), "");
  };
  for (int a = 0; a < kTops; ++a) {
    const std::string top = "a" + std::to_string(a);
    folder(top);
    for (int b = 0; b < kWide; ++b) {
      const std::string mid = top + "/b" + std::to_string(b);
      folder(mid);
      for (int c = 0; c < kWide; ++c) folder(mid + "/c" + std::to_string(c));
    }
  }
  struct Slow : Recorder {
    void FolderEntered(const std::string& folder, int64_t tag) override {
      Recorder::FolderEntered(folder, tag);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  // Which folder the threads finish first varies: walked a few times. How
  // many folders the threads read before the walk reaches them depends on
  // how the machine schedules them: bench/read_ahead_bench measures it.
  for (int run = 0; run < 3; ++run) {
    Slow slow;
    slow.keep_events = false;
    const TWalkCounts counts = WalkTree(root_, slow, 3);
    const size_t folders = kTops * (1 + kWide + kWide * kWide);
    EXPECT_EQ(counts.Folders, 1u + folders);
    EXPECT_EQ(slow.entries, folders * (1u + kFiles));
    EXPECT_LE(counts.ReadAhead, counts.Folders);
  }
}

// A large folder read by another thread while the walk is still in the
// folder before it, and whose sub-folders are only then found, holds more
// entries than the threads may hold read ahead: it must not keep them from
// reading those sub-folders, or the walk's own thread reads them alone (on
// a share, one round trip at a time while the others wait).
TEST_F(TreeWalkTest, AFolderReadFarAheadOfTheWalkLosesNothing) {
  constexpr int kSubs = 30, kBelow = 3, kFirstFiles = 12000, kLargeFiles = 9000;
  Dir("p");
  Dir("q");
  std::vector<std::string> order;  // as the walk enters them
  for (const auto& e : fs::directory_iterator(root_)) order.push_back(e.path().filename().string());
  const std::string first = order[0], large = order[1];
  for (int f = 0; f < kFirstFiles; ++f) File(first + "/f" + std::to_string(f));
  for (int f = 0; f < kLargeFiles; ++f) File(large + "/f" + std::to_string(f));
  for (int s = 0; s < kSubs; ++s)
    for (int b = 0; b < kBelow; ++b) Dir(first + "/s" + std::to_string(s) + "/b" + std::to_string(b));
  // The walk takes its time in each folder, and long in the first, so that
  // the large folder is read before the walk is through the first.
  struct Slow : Recorder {
    void FolderEntered(const std::string& folder, int64_t tag) override {
      Recorder::FolderEntered(folder, tag);
      std::this_thread::sleep_for(std::chrono::milliseconds(folders == 2 ? 200 : 1));
    }
  };
  for (int run = 0; run < 2; ++run) {
    Slow slow;
    slow.keep_events = false;
    const TWalkCounts counts = WalkTree(root_, slow, 4);
    EXPECT_EQ(counts.Folders, 3u + kSubs * (1 + kBelow));
    EXPECT_EQ(slow.entries, 2u + kFirstFiles + kLargeFiles + kSubs * (1 + kBelow));
    // How many the threads read ahead: bench/read_ahead_bench.
    EXPECT_LE(counts.ReadAhead, counts.Folders);
  }
}

}  // namespace
