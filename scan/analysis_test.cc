/*
 * Exercises the steps around a scan by building file entries in the global scan result and
 * checking the statistics the analysis leaves behind. The fixture creates the global settings,
 * scan result and tables, writes category lists into a fresh temporary folder, loads them and
 * resets the statistics. Each test then starts with three folders. RunAll calls Analyse, copies
 * the engine's totals into the result, calls AnalyseData and then BuildTopLists. Tests that loop
 * over cases reset the statistics and clear NullFiles themselves before the next round.
 */
#include "scan/analysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <optional>
#include <random>
#include <tuple>

#include "config/language_handler.h"
#include "config/settings.h"
#include "scan/display_tables.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "scan/scan_engine.h"
#include "tests/support/global_objects.h"

namespace {

namespace fs = std::filesystem;

// The scan's date in YYYYMMDD form. File dates every entry 20200101, so only entries re-dated with
// kToday differ from the rest.
constexpr int32_t kToday = 20240610;

// The global objects the analysis works on, with a small extension table.
class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace test_support;
    // The global objects live until TearDown resets the optional; that reset comes after
    // ScanEngine is deleted.
    globals_.emplace(kSettings | kScanResult | kScanTables);
    SetPlaceholderTexts("T", 800, {"B", "KB", "MB", "GB", "TB"});
    Settings->Optimisations.GetUserDetails = true;
    Settings->Optimisations.GetTempFiles = true;
    ScanResult->TodayAsInteger = kToday;
    ScanEngine = new TQuorvaneScan(false);
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // literal; the folder is removed in TearDown.
    char tmpl[] = "/tmp/tarvelo-analysis-XXXXXX";
    lists_ = mkdtemp(tmpl);
    lists_ += "/";
    // One entry per line. The Temp list holds name patterns, the other lists extensions.
    List("Temp", "~$\n*.TMP\n*CACHE*\n/tmp/tarvelo-analysis-*\n*\n");
    List("Audio", "mp3\nwav\n");
    // mp3 sits in both Audio and Custom1; CategoriesUnknownAndMissingExtensions relies on this
    // overlap when it changes HandleMultipleExt.
    List("Custom1", "mp3\n");
    List("Office", "doc\n");
    ASSERT_TRUE(ExtensionTable->LoadFileExtensionsFrom(lists_));
    ResetScanStatistics();
    // Set after the reset, which empties the result's lists. FilePathIndex values 0, 1 and 2 refer
    // to these folders.
    ScanResult->Folders = {"/s/", "/s/a/", "/s/a/b/"};
  }
  void TearDown() override {
    fs::remove_all(lists_);
    delete ScanEngine;
    ScanEngine = nullptr;
    globals_.reset();
  }
  void List(const std::string& base, const std::string& content) {
    // The temporary stream writes and closes at the end of the statement, before the table loads
    // the file.
    std::ofstream(lists_ + base + ".txt") << content;
  }
  // Builds an entry whose size on disk equals its size and whose dates are 20200101, then appends
  // it. The returned reference points into Files, so the next push_back can invalidate it; callers
  // use it before adding another entry.
  TFileObject& File(const std::string& name, int64_t size, int32_t folder = 0, uint32_t attributes = 0,
                    int32_t top = 0) {
    TFileObject e;
    ScanResult->SetName(e, name);
    e.FileSize = size;
    ScanResult->SetSizeOnDisk(e, size);
    e.FilePathIndex = folder;
    e.Attributes = attributes;
    // A zero top leaves the folder's top-level root unset.
    if (top != 0) ScanResult->SetFolderRoot(static_cast<size_t>(folder), top);
    ScanResult->SetDatesAndTimes(e, 20200101);
    ScanResult->Files.push_back(e);
    return ScanResult->Files.back();
  }
  void RunAll(int threads = 1) {
    // A scan that collects owners always has one for its files.
    if (ScanResult->Users.empty() && Settings->Optimisations.GetUserDetails) ScanResult->Users.resize(1);
    // ASSERT_TRUE in a void helper returns only from RunAll; the calling test goes on and sees the
    // failure recorded.
    ASSERT_TRUE(ScanEngine->Analyse());
    ScanResult->TotalSize = ScanEngine->FileTotalSpace();
    ScanResult->TotalSizeOD = ScanEngine->FileOnDisk();
    ScanResult->FileCount = ScanEngine->FileCount();
    ScanResult->FolderCount = ScanEngine->FolderCount();
    ASSERT_TRUE(ScanEngine->AnalyseData(true));
    BuildTopLists(threads);
  }
  std::string lists_;
  std::optional<test_support::ScopedGlobals> globals_;
};

TEST_F(AnalysisTest, SizeBandsAtTheirLimits) {
  // Each pair is a size and its expected band, placed on both sides of the limits: 1024 stays in
  // band 0 and 1025 opens band 1. The same holds up to 5242880000 in band 11 and 5242880001 in
  // band 12, the last.
  const std::pair<int64_t, int> cases[] = {
      {0, 0},           {1024, 0},          {1025, 1},           {1048576, 1},
      {1048577, 2},     {10485760, 2},      {52428800, 3},       {104857600, 4},
      {157286400, 5},   {209715200, 6},     {262144000, 7},      {524288000, 8},
      {1048576000, 9},  {2097152000, 10},   {5242880000LL, 11},  {5242880001LL, 12}};
  for (const auto& [size, band] : cases) File("f" + std::to_string(size) + ".bin", size);
  RunAll();
  std::array<int64_t, kMagnitudeBands> counts{};
  for (const auto& [size, band] : cases) ++counts[band];
  int64_t bytes = 0;
  for (int b = 0; b < kMagnitudeBands; ++b) {
    EXPECT_EQ(ScanResult->Magnitude[b].Count, counts[b]) << b;
    bytes += ScanResult->Magnitude[b].Bytes;
  }
  // The bytes across all bands add up to TotalSize only if each file lands in exactly one band.
  EXPECT_EQ(bytes, ScanResult->TotalSize);
  EXPECT_EQ(ScanResult->Magnitude[12].Bytes, 5242880001LL);
}

TEST_F(AnalysisTest, AttributeAndDateSlotsAndEmptyFiles) {
  // all.bin carries three attributes and today's dates, while modified.bin has only its modified
  // date set to today. Slot 8 therefore sums to 10 + 7 = 17 bytes.
  TFileObject& all = File("all.bin", 10, 0, kAttrHidden | kAttrSystem | kAttrReadOnly);
  ScanResult->SetDatesAndTimes(all, kToday);
  // A zero-byte file in folder 1, so NullFiles records it under the path "/s/a/".
  File("empty", 0, 1);
  ScanResult->SetDateAndTime(File("modified.bin", 7), TFileTime::Modified, kToday);
  RunAll();
  const auto& slots = ScanResult->FileAttributes;
  EXPECT_EQ(slots[1].Count, 1);
  EXPECT_EQ(slots[1].Bytes, 10);
  EXPECT_EQ(slots[2].Bytes, 10);
  EXPECT_EQ(slots[3].Count, 0);
  EXPECT_EQ(slots[4].Count, 1);
  EXPECT_EQ(slots[4].Bytes, 0);
  EXPECT_EQ(slots[5].Bytes, 10);
  EXPECT_EQ(slots[6].Count, 1);
  EXPECT_EQ(slots[7].Count, 1);
  EXPECT_EQ(slots[8].Count, 2);
  EXPECT_EQ(slots[8].Bytes, 17);
  EXPECT_EQ(NullFiles->Paths(), std::vector<std::string>{"/s/a/empty"});
}

TEST_F(AnalysisTest, CategoriesUnknownAndMissingExtensions) {
  // Each round reloads the extension table and resets, because the first round appends entries to
  // the table.
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    Settings->HandleMultipleExt = mode;
    ASSERT_TRUE(ExtensionTable->LoadFileExtensionsFrom(lists_));
    ResetScanStatistics();
    ScanResult->Folders = {"/s/"};
    // Extensions match without regard to case: song.MP3 and tune.mp3 give category 5 two files and
    // 100 + 50 = 150 bytes.
    File("song.MP3", 100);
    File("tune.mp3", 50);
    for (int i = 0; i < 5; ++i) File("x" + std::to_string(i) + ".New", 1);
    File("README", 3);
    File("letter.doc", 9);
    RunAll();
    const auto& spread = ScanResult->ExtensionSpread;
    EXPECT_EQ(spread[5].Count, 2);
    EXPECT_EQ(spread[5].Bytes, 150);
    EXPECT_EQ(spread[10].Count, mode == 2 ? 2 : 0);
    EXPECT_EQ(spread[6].Count, 1);
    // Five one-byte ".New" files plus the three-byte README make six unknown entries of 5 + 3 = 8
    // bytes.
    EXPECT_EQ(spread[9].Count, 6);
    EXPECT_EQ(spread[9].Bytes, 8);
    // Appended entries: one per new extension, the missing one named "".
    const auto& table = ExtensionTable->CategoryExtensions;
    std::vector<std::tuple<std::string, int, int, int64_t>> appended;
    for (const auto& x : table)
      if (x.Category == 9) appended.emplace_back(x.Name, x.Category, x.Quantity, x.Size);
    EXPECT_EQ(appended, (std::vector<std::tuple<std::string, int, int, int64_t>>{
                            {"new", 9, 5, 5}, {"", 9, 1, 3}}));
    for (const auto& x : table)
      if (x.Name == "mp3" && x.Category == 5) {
        EXPECT_EQ(x.Quantity, 2);
      }
    for (const auto& e : ScanResult->Files)
      if (ScanResult->NameOf(e) == "song.MP3") {
        EXPECT_EQ(e.FileCategory, mode == 2 ? 10 : 5);
      }
    // Cleared here so that the second round starts with no empty files recorded.
    NullFiles->clear();
  }
}

TEST_F(AnalysisTest, TemporaryFilesAreReportedAndCounted) {
  ScanResult->Folders = {"/s/", "/s/Cache/"};
  // a.tmp matches *.TMP regardless of case. The entry "inside" matches *CACHE* through its folder
  // "/s/Cache/". plain.doc matches neither.
  File("a.tmp", 5);
  File("plain.doc", 7);
  File("inside", 11, 1);
  std::vector<std::string> reported;
  ScanEngine->OnFoundTemp = [&](const std::string& path, const std::string&, const std::string& size) {
    reported.push_back(path + " " + size);
  };
  RunAll();
  EXPECT_EQ(reported, (std::vector<std::string>{"/s/a.tmp 5", "/s/Cache/inside 11"}));
  // Slot 0 of ExtensionSpread counts the temporary files: 2 entries and 5 + 11 = 16 bytes.
  EXPECT_EQ(ScanResult->ExtensionSpread[0].Count, 2);
  EXPECT_EQ(ScanResult->ExtensionSpread[0].Bytes, 16);
}

// Matches that lie in the folder, in the name, or across the two; prefixes
// shorter and longer than the folder.
TEST_F(AnalysisTest, TemporaryFileMatchesAcrossFolderAndName) {
  // Replaces the fixture's Temp list, so the table is reloaded and the statistics reset. The
  // patterns are upper-case and are matched against folder plus name.
  List("Temp", "*A/B.X*\n/S/LONG*\n/S/D*\nZZ\n");
  ASSERT_TRUE(ExtensionTable->LoadFileExtensionsFrom(lists_));
  ResetScanStatistics();
  ScanResult->Folders = {"/s/", "/s/a/", "/s/dir/"};
  const std::pair<const char*, int32_t> files[] = {
      {"b.xls", 1},       // "A/" in the folder, "B.X" in the name
      {"c.xls", 1},       // no match
      {"longname", 0},    // prefix longer than the folder
      {"short", 0},       // no match
      {"any", 2},         // prefix decided by the folder
      {"fizz.zz", 0},     // in the name alone
  };
  for (const auto& [name, folder] : files) File(name, 1, folder);
  RunAll();
  std::vector<std::string> temp;
  for (const auto& e : ScanResult->Files)
    if (e.Temp) temp.emplace_back(ScanResult->NameOf(e));
  std::sort(temp.begin(), temp.end());
  // c.xls in "/s/a/" fails *A/B.X*, and "short" in "/s/" fails /S/LONG*.
  EXPECT_EQ(temp, (std::vector<std::string>{"any", "b.xls", "fizz.zz", "longname"}));
}

TEST_F(AnalysisTest, NoTempSwitchLeavesSlotZeroEmpty) {
  Settings->Optimisations.GetTempFiles = false;
  // The Temp mark set by hand is cleared by the analysis when temp detection is off.
  File("a.tmp", 5).Temp = true;
  RunAll();
  EXPECT_EQ(ScanResult->ExtensionSpread[0].Count, 0);
  EXPECT_FALSE(ScanResult->Files[0].Temp);
}

TEST_F(AnalysisTest, TopLevelFoldersOwnersAndRootFiles) {
  // Top-level folders "a" (index 1) and "x" (index 2); a file under b/x/a
  // belongs to "a" only if the walk put it there.
  ScanResult->Folders = {"/s/", "/s/a/", "/s/x/", "/s/x/a/"};
  ScanResult->Users.resize(2);
  ScanResult->Users[0].Name = "ann";
  ScanResult->Users[1].Name = "bob";
  // Entries in folder 0 are top-level: top.doc and the directories "a" and "x". in-a.mp3 has root
  // 1 and in-x-a.mp3 has root 2, so the 100-byte file counts for "x" even though it sits under
  // "/s/x/a/".
  File("top.doc", 1);
  File("a", 0, 0, kAttrDirectory);
  File("x", 0, 0, kAttrDirectory | kAttrHidden);
  ScanResult->SetOwner(File("in-a.mp3", 10, 1, 0, 1), 1);
  ScanResult->SetOwner(File("in-x-a.mp3", 100, 3, 0, 2), 1);
  // A directory inside "/s/x/", with root 2; it is not a top-level folder.
  File("a", 0, 2, kAttrDirectory, 2);
  RunAll();
  const auto& tops = ScanResult->RootFolders;
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[0].Name, "/");
  // Entry 0, named "/", holds the files directly in the scanned folder: here top.doc, 1 file of 1
  // byte.
  EXPECT_EQ(tops[0].Data, (std::array<int64_t, 2>{1, 1}));
  EXPECT_EQ(tops[1].Name, "a");
  EXPECT_EQ(tops[1].Data, (std::array<int64_t, 2>{1, 10}));
  EXPECT_EQ(tops[2].Name, "x");
  EXPECT_EQ(tops[2].Attributes, kAttrDirectory | kAttrHidden);
  EXPECT_EQ(tops[2].Data, (std::array<int64_t, 2>{1, 100}));
  EXPECT_EQ(ScanResult->RootFiles.size(), 3u);  // top.doc and the two folders
  // Three directory entries, counted once each.
  EXPECT_EQ(ScanResult->FolderCount, 3);
  EXPECT_EQ(ScanResult->Users[1].Data, (std::array<int64_t, 2>{2, 110}));
  // Owner 1 has both mp3 files, so 2 files in category 5. top.doc stays with owner 0 and gives its
  // 1 byte to category 6.
  EXPECT_EQ(ScanResult->Users[1].CategoryDataQty[5], 2);
  EXPECT_EQ(ScanResult->Users[0].CategoryDataSize[6], 1);
}

TEST_F(AnalysisTest, WithoutOwnersOnePlaceholderHoldsEverything) {
  Settings->Optimisations.GetUserDetails = false;
  File("a.doc", 4);
  File("b.doc", 6);
  RunAll();
  ASSERT_EQ(ScanResult->Users.size(), 1u);
  EXPECT_EQ(ScanResult->Users[0].Name, "T407");
  EXPECT_EQ(ScanResult->Users[0].Data, (std::array<int64_t, 2>{2, 10}));
  // Both files are .doc, yet the per-category figures stay zero when no owners are collected.
  EXPECT_EQ(ScanResult->Users[0].CategoryDataQty[6], 0);
}

TEST_F(AnalysisTest, OwnersReplacedByThePlaceholderLeaveEveryEntryWithIt) {
  ScanResult->Users.resize(3);
  ScanResult->SetOwner(File("a.doc", 4), 2);
  ScanResult->SetOwner(File("b.doc", 6), 1);
  ScanResult->RootFiles.push_back(ScanResult->Files.back());
  // Called without running the analysis. It collapses three owners into one placeholder and sets
  // owner 0 on every entry, including the copy in RootFiles.
  ScanResult->SetUserNotSpecified();
  ASSERT_EQ(ScanResult->Users.size(), 1u);
  EXPECT_EQ(ScanResult->Users[0].Name, "T407");
  for (const TFileObject& e : ScanResult->Files) EXPECT_EQ(ScanResult->OwnerOf(e), 0) << ScanResult->NameOf(e);
  EXPECT_EQ(ScanResult->OwnerOf(ScanResult->RootFiles[0]), 0);
}

TEST_F(AnalysisTest, BadIndexesSkipOnlyTheirEntry) {
  File("lost.doc", 0, 99);  // folder index past the end: its empty-file path fails
  ScanResult->SetOwner(File("fine.doc", 5), 7);  // owner index past the end of Users
  File("ok.doc", 2);
  // Resized after the entries are made, so fine.doc's owner 7 lies past the end of Users.
  ScanResult->Users.resize(1);
  // Analyse reports failure but goes on past bad entries: all three are counted, and only ok.doc
  // adds to owner 0.
  EXPECT_FALSE(ScanEngine->Analyse());
  EXPECT_EQ(ScanEngine->FileCount(), 3);
  EXPECT_EQ(ScanResult->Users[0].Data[0], 1);  // only ok.doc got that far
}

TEST_F(AnalysisTest, TopListsHoldAtMost102FilesInSizeOrder) {
  for (int n : {150, 40}) {
    SCOPED_TRACE(n);
    ResetScanStatistics();
    ScanResult->Folders = {"/s/"};
    // 37 shares no factor with 150 or 40, so the sizes are a permutation of 0..n-1. The largest is
    // then n-1 and the smallest 0.
    for (int i = 0; i < n; ++i) File("f" + std::to_string(i) + ".doc", (i * 37) % n);
    File("dir", 0, 0, kAttrDirectory);
    RunAll();
    // At 40 files the lists hold 40, not 41: the directory entry is left out of both lists.
    const size_t want = n > 102 ? 102 : n;
    ASSERT_EQ(Top101Largest->size(), want);
    ASSERT_EQ(Top101Smallest->size(), want);
    EXPECT_EQ(int64_t{(*Top101Largest)[0]->FileSize}, n - 1);
    EXPECT_EQ(int64_t{(*Top101Smallest)[0]->FileSize}, 0);
    for (size_t i = 1; i < want; ++i) {
      EXPECT_GE(int64_t{(*Top101Largest)[i - 1]->FileSize}, int64_t{(*Top101Largest)[i]->FileSize});
      EXPECT_LE(int64_t{(*Top101Smallest)[i - 1]->FileSize}, int64_t{(*Top101Smallest)[i]->FileSize});
      EXPECT_FALSE((*Top101Smallest)[i]->IsFolder());
    }
    // BuildTopLists also leaves Files itself sorted by ascending size.
    for (size_t i = 1; i < ScanResult->Files.size(); ++i)
      EXPECT_LE(int64_t{ScanResult->Files[i - 1].FileSize}, int64_t{ScanResult->Files[i].FileSize});
    // Every entry survives the reordering once.
    std::multiset<std::string> names;
    for (const auto& e : ScanResult->Files) names.emplace(ScanResult->NameOf(e));
    EXPECT_EQ(names.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(names.count("f7.doc"), 1u);
    NullFiles->clear();
  }
}

// The entries end in size order, equal sizes in walk order, whatever the
// spread of the sizes: a few bits, digits shared by every entry (a pass with
// nothing to move), 34 and 40 bits, the full 63, zero-byte files; sorted
// by one thread and by two.
TEST_F(AnalysisTest, EntriesEndInStableSizeOrder) {
  // A fixed seed makes the sizes the same on every run.
  std::mt19937_64 random(5);
  for (int threads : {1, 2}) {
    for (int64_t span : {int64_t{5}, int64_t{1} << 20, int64_t{1} << 34, int64_t{1} << 40, INT64_MAX}) {
      SCOPED_TRACE("span " + std::to_string(span) + ", threads " + std::to_string(threads));
      ResetScanStatistics();
      ScanResult->Folders = {"/s/"};
      // With span 2^20, every size shares the high bits 7 << 44.
      const int64_t base = span == (int64_t{1} << 20) ? int64_t{7} << 44 : 0;  // high digits shared
      std::vector<std::pair<int64_t, std::string>> want;
      // Enough entries for ranges of each kind (sorted by digits, and small
      // ones sorted whole), and more empty files than a small range holds, so
      // that their walk order comes from the digits of their name offsets.
      for (int i = 0; i < 20000; ++i) {
        // Every fourth entry is empty, 5000 in all.
        const int64_t size = i % 4 == 0 ? 0 : base + static_cast<int64_t>(random() % static_cast<uint64_t>(span));
        want.emplace_back(size, "f" + std::to_string(i));
        File(want.back().second, size);
      }
      RunAll(threads);
      // Stable sort of the list in insertion order gives the expected order: by size, ties in walk
      // order.
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      ASSERT_EQ(ScanResult->Files.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(ScanResult->NameOf(ScanResult->Files[i]), want[i].second) << i;
      NullFiles->clear();
    }
  }
}

TEST_F(AnalysisTest, EntriesNamedOutOfListOrderStillEndInStableSizeOrder) {
  // Names stored in another order than the list's: the order cannot come
  // from the name offsets.
  std::vector<TFileObject> made(3000);
  // Counts down from 2999 to 0; testing i-- > 0 avoids wrapping the unsigned index below zero.
  // Names are thus stored in reverse list order.
  for (size_t i = made.size(); i-- > 0;) {
    ScanResult->SetName(made[i], "f" + std::to_string(i));
    made[i].FileSize = static_cast<int64_t>(i % 7);
    ScanResult->SetDatesAndTimes(made[i], 20200101);
  }
  for (const TFileObject& e : made) ScanResult->Files.push_back(e);
  RunAll();
  std::vector<std::string> want;
  for (int size = 0; size < 7; ++size)
    for (size_t i = static_cast<size_t>(size); i < made.size(); i += 7) want.push_back("f" + std::to_string(i));
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(ScanResult->NameOf(ScanResult->Files[i]), want[i]) << i;
}

TEST_F(AnalysisTest, EmptyScanLeavesEverythingZero) {
  RunAll();
  // Only the entry 0 that ResetScanStatistics creates remains.
  EXPECT_EQ(ScanResult->RootFolders.size(), 1u);
  EXPECT_TRUE(Top101Largest->empty());
  for (const auto& b : ScanResult->Magnitude) EXPECT_EQ(b.Count, 0);
}

}  // namespace
