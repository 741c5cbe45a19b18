/*
 * Checks TQuorvaneScan end to end on small trees made in a fresh temporary folder. The fixture
 * sets up the global settings, scan result and tables, then runs Scan, Analyse and AnalyseData in
 * that order, copying the engine's four totals into ScanResult before the second pass and building
 * the top lists last. The tests read back top-level folder totals, folders, owners and the details
 * kept beside each entry. They also dump every first-pass figure, so the pass run during the walk
 * can be compared with the pass run after it, with one thread and with several.
 */
#include "scan/scan_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <algorithm>

#include "config/language_handler.h"
#include "config/settings.h"
#include "scan/analysis.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "tests/support/global_objects.h"

namespace {

namespace fs = std::filesystem;

class ScanEngineTest : public ::testing::Test {
 protected:
  // Each test gets fresh globals and its own folder; owner details and temporary files are
  // switched on so the owner and temp figures are filled.
  void SetUp() override {
    using namespace test_support;
    globals_.emplace(kSettings | kScanResult | kScanTables);
    SetPlaceholderTexts("T", 800, {"B", "KB", "MB", "GB", "TB"});
    Settings->General.ShowStatusOutput = false;
    Settings->Optimisations.GetUserDetails = true;
    Settings->Optimisations.GetTempFiles = true;
    // mkdtemp replaces the six X characters in place, so the template must be a writable array;
    // root_ then gets a trailing delimiter so tests can append relative paths.
    char tmpl[] = "/tmp/tarvelo-engine-XXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
  }
  void TearDown() override {
    // The tree is removed before the globals go, so each test starts from nothing.
    fs::remove_all(root_);
    globals_.reset();
  }
  // Parent folders are made first; a size of 0 gives an empty file.
  void File(const std::string& rel, size_t size) {
    fs::create_directories(fs::path(root_ + rel).parent_path());
    std::ofstream(root_ + rel) << std::string(size, 'x');
  }
  // A threads value of 0 keeps the engine's default thread count; ResetScanStatistics clears the
  // figures of an earlier run in the same test.
  void ScanAndAnalyse(const std::string& location, bool during_walk = false, int threads = 0) {
    TQuorvaneScan engine(false);
    if (threads > 0) engine.SetThreads(threads);
    engine.SetAnalyseDuringWalk(during_walk);
    ResetScanStatistics();
    ScanResult->ScanPath = location;
    engine.SetScanFolder(location);
    // ASSERT in a void helper only returns from the helper, so the calling test goes on after a
    // failure here.
    ASSERT_TRUE(engine.Scan());
    ASSERT_TRUE(engine.Analyse());
    ScanResult->TotalSize = engine.FileTotalSpace();
    ScanResult->TotalSizeOD = engine.FileOnDisk();
    ScanResult->FileCount = engine.FileCount();
    ScanResult->FolderCount = engine.FolderCount();
    ASSERT_TRUE(engine.AnalyseData(true));
    BuildTopLists();
  }
  std::string root_;
  std::optional<test_support::ScopedGlobals> globals_;
};

// Files are credited to the top-level folder they lie under, whatever names
// occur deeper in their paths and however the scan path was written.
TEST_F(ScanEngineTest, TopLevelFoldersGetTheirOwnFiles) {
  File("top.txt", 1);
  File("a/one.txt", 10);
  File("b/x/a/two.txt", 100);
  File("b/a/three.txt", 1000);
  File("x/four.txt", 10000);
  fs::create_directories(root_ + "empty");
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  // The path is relative and uses "..", yet resolves to the tree itself, so the scan has to expand
  // it; the check that Folders[0] equals root_ tests this.
  ScanAndAnalyse("./b/../");  // relative, with ".."
  fs::current_path(cwd);

  // Each Data holds the file count, then the bytes: b gets two.txt and three.txt, giving 2 files
  // and 100 + 1000 = 1100 bytes, although both lie under a folder named a; top.txt, which lies in
  // the scanned folder itself, is credited to "/".
  std::map<std::string, std::array<int64_t, 2>> tops;
  for (const auto& t : ScanResult->RootFolders) tops[t.Name] = t.Data;
  EXPECT_EQ(tops.size(), 5u);
  EXPECT_EQ(tops["/"], (std::array<int64_t, 2>{1, 1}));
  EXPECT_EQ(tops["a"], (std::array<int64_t, 2>{1, 10}));
  EXPECT_EQ(tops["b"], (std::array<int64_t, 2>{2, 1100}));
  EXPECT_EQ(tops["x"], (std::array<int64_t, 2>{1, 10000}));
  // A folder with no files still appears, with zero totals.
  EXPECT_EQ(tops["empty"], (std::array<int64_t, 2>{0, 0}));
  EXPECT_EQ(ScanResult->Folders[0], root_);  // expanded
  EXPECT_EQ(ScanResult->FileCount, 5);
  EXPECT_EQ(ScanResult->FolderCount, 7);
}

TEST_F(ScanEngineTest, EntriesFoldersAndOwners) {
  File("s/c.txt", 3);
  File("f.txt", 0);
  ScanAndAnalyse(root_);
  // Folders holds the scanned folder and s, each path ending with the delimiter.
  ASSERT_EQ(ScanResult->Folders.size(), 2u);
  EXPECT_EQ(ScanResult->Folders[1], root_ + "s/");
  ASSERT_EQ(ScanResult->Users.size(), 1u);
  EXPECT_FALSE(ScanResult->Users[0].Name.empty());
  // Both files share the one owner the scan found.
  EXPECT_EQ(ScanResult->Users[0].Data[0], 2);
  for (const auto& e : ScanResult->Files) {
    if (ScanResult->NameOf(e) == "s") {
      EXPECT_TRUE(e.IsFolder());
      // The folder entry s lies in Folders[0], the scanned folder, and has no size; c.txt lies in
      // Folders[1], which is s itself.
      EXPECT_EQ(e.FilePathIndex, 0);
      EXPECT_EQ(int64_t{e.FileSize}, 0);
      EXPECT_EQ(ScanResult->SizeOnDisk(e), 0);
      EXPECT_EQ(ScanResult->OwnerOf(e), 0);
    }
    if (ScanResult->NameOf(e) == "c.txt") {
      EXPECT_EQ(e.FilePathIndex, 1);
      EXPECT_EQ(int64_t{e.FileSize}, 3);
    }
  }
  // The zero-byte file is reported as an empty file.
  EXPECT_EQ(NullFiles->Paths(), std::vector<std::string>{root_ + "f.txt"});

  // An empty folder: one folder, no entry, no owner needed.
  fs::remove_all(root_);
  fs::create_directories(root_);
  // NullFiles is cleared before the second scan, so only empty files of that scan could show.
  NullFiles->clear();
  ScanAndAnalyse(root_);
  EXPECT_EQ(ScanResult->Folders.size(), 1u);
  EXPECT_TRUE(ScanResult->Files.empty());
  EXPECT_TRUE(ScanResult->Users.empty());
}

// The details beyond the record, read back after the analysis has reordered
// the entries; with one thread and with several.
TEST_F(ScanEngineTest, DetailsOfEveryEntryFollowItThroughTheAnalysis) {
  // The tree holds a file with two names, a symbolic link to a folder and a file with set
  // permissions; five entries in all, so the link is listed but not entered.
  File("sub/one.txt", 5);
  fs::create_hard_link(root_ + "sub/one.txt", root_ + "two.txt");
  fs::create_symlink("sub", root_ + "link");
  File("plain.txt", 7);
  fs::permissions(root_ + "plain.txt", fs::perms(0640));
  // The same checks run with one thread and with three; entries are located by full path because
  // the analysis reorders them.
  for (int threads : {1, 3}) {
    TQuorvaneScan engine(false);
    engine.SetThreads(threads);
    ResetScanStatistics();
    ScanResult->ScanPath = root_;
    engine.SetScanFolder(root_);
    engine.Scan();
    engine.Analyse();
    BuildTopLists();
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < ScanResult->Files.size(); ++i) at[ScanResult->FullPath(ScanResult->Files[i])] = i;
    ASSERT_EQ(at.size(), 5u);
    const size_t one = at[root_ + "sub/one.txt"], two = at[root_ + "two.txt"], sub = at[root_ + "sub"],
                 link = at[root_ + "link"], plain = at[root_ + "plain.txt"];
    // Both names of the hard-linked file show link count 2 and share one inode.
    EXPECT_EQ(ScanResult->LinkCount(one), 2u);
    EXPECT_EQ(ScanResult->LinkCount(plain), 1u);
    EXPECT_NE(ScanResult->Inode(one), 0u);
    EXPECT_EQ(ScanResult->Inode(one), ScanResult->Inode(two));
    EXPECT_NE(ScanResult->Inode(sub), 0u);
    // 07777 keeps the permission bits; 0170000 keeps the file type, and 0040000 is the POSIX type
    // of a directory.
    EXPECT_EQ(ScanResult->Mode(plain) & 07777, 0640u);
    EXPECT_EQ(ScanResult->Mode(sub) & 0170000, 0040000u);
    EXPECT_EQ(ScanResult->WalkState(sub), TWalkState::Entered);
    EXPECT_EQ(ScanResult->WalkState(link), TWalkState::Link);
    EXPECT_NE(ScanResult->Device(one), 0u);
    EXPECT_EQ(ScanResult->Device(one), ScanResult->Device(plain));
    EXPECT_EQ(ScanResult->OwnerId(one), ScanResult->OwnerId(plain));
    EXPECT_EQ(ScanResult->GroupId(one), ScanResult->GroupId(plain));
    // The modification time is converted from the filesystem clock to Unix seconds for the
    // comparison.
    const auto written = fs::last_write_time(root_ + "plain.txt");
    const int64_t unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    EXPECT_EQ(ScanResult->ModifiedUnix(plain), unix_seconds);
  }
}

// Every figure of the first pass, dumped as text, so two runs can be compared.
std::string AnalysisFigures() {
  std::ostringstream out;
  // Each pair prints as count/bytes.
  auto pairs = [&](const char* what, const auto& list) {
    out << what << ":";
    for (const TStatPair& p : list) out << " " << p.Count << "/" << p.Bytes;
    out << "\n";
  };
  pairs("extensions", ScanResult->ExtensionSpread);
  pairs("attributes", ScanResult->FileAttributes);
  pairs("magnitude", ScanResult->Magnitude);
  out << "totals: " << ScanResult->FileCount << " " << ScanResult->FolderCount << " " << ScanResult->TotalSize
      << " " << ScanResult->TotalSizeOD << "\n";
  for (const TUserData& u : ScanResult->Users) {
    out << "owner " << u.Name << " " << u.Data[0] << " " << u.Data[1];
    for (size_t c = 0; c < u.CategoryDataQty.size(); ++c) out << " " << u.CategoryDataQty[c] << "/" << u.CategoryDataSize[c];
    out << "\n";
  }
  for (const TRootFoldersData& t : ScanResult->RootFolders)
    out << "top " << t.Name << " " << t.Attributes << " " << t.Data[0] << " " << t.Data[1] << "\n";
  for (const TFileObject& e : ScanResult->RootFiles)
    out << "root " << ScanResult->NameOf(e) << " " << e.FileCategory << " " << e.Temp << " "
        << static_cast<int>(e.Walk) << "\n";
  for (const std::string& path : *NullFiles) out << "empty " << path << "\n";
  for (const TFileExtension& x : ExtensionTable->CategoryExtensions)
    if (x.Quantity != 0) out << "extension " << x.Name << " " << x.Quantity << " " << x.Size << "\n";
  // Entries are sorted because their order in Files may differ between runs, most of all with
  // several threads, while the figures must not.
  std::vector<std::string> entries;
  for (const TFileObject& e : ScanResult->Files)
    entries.push_back(ScanResult->FullPath(e) + " " + std::to_string(e.FileCategory) + " " +
                      std::to_string(e.Temp));
  std::sort(entries.begin(), entries.end());
  for (const std::string& line : entries) out << line << "\n";
  return out.str();
}

// The first pass run during the walk gives every figure the pass over the
// finished list gives, with one thread and with several.
TEST_F(ScanEngineTest, AnalysingDuringTheWalkGivesTheSameFigures) {
  // Extension lists come from a folder made for the test: temp patterns, two audio extensions and
  // one office extension.
  const std::string lists = root_ + "lists/";
  fs::create_directories(lists);
  std::ofstream(lists + "Temp.txt") << "*.TMP\n~$\n*CACHE*\n";
  std::ofstream(lists + "Audio.txt") << "mp3\nwav\n";
  std::ofstream(lists + "Office.txt") << "doc\n";
  ASSERT_TRUE(ExtensionTable->LoadFileExtensionsFrom(lists));
  const std::string tree = root_ + "tree/";
  // The tree mixes names the temp patterns are written for, empty files, an unlisted extension, a
  // file deep below the root, a second name of top.mp3, a link and an empty folder.
  for (const auto& [rel, size] : std::vector<std::pair<std::string, size_t>>{
           {"tree/top.mp3", 300}, {"tree/x.tmp", 2}, {"tree/empty.doc", 0}, {"tree/new.xyz", 4},
           {"tree/a/song.wav", 5000}, {"tree/a/CACHE/blob.bin", 70}, {"tree/a/b/~$memo.doc", 9},
           {"tree/a/b/nothing", 0}, {"tree/c/d/e/deep.mp3", 1 << 20}})
    File(rel, size);
  fs::create_hard_link(tree + "top.mp3", tree + "a/again.mp3");
  fs::create_symlink("a", tree + "link");
  fs::create_directories(tree + "hollow");

  // NullFiles is cleared before each run, so the empty-file lines of one run do not carry into the
  // next.
  auto run = [&](bool during_walk, int threads) {
    NullFiles->clear();
    ScanAndAnalyse(tree, during_walk, threads);
    return AnalysisFigures();
  };
  const std::string after_walk = run(false, 1);
  EXPECT_NE(after_walk.find("root x.tmp"), std::string::npos);  // the fixture reaches the temp rule
  // mp3 counts three names: top.mp3, its second name again.mp3, and deep.mp3.
  EXPECT_NE(after_walk.find("extension mp3 3 "), std::string::npos);
  // The pass run during the walk must give identical text, with one thread and with three.
  EXPECT_EQ(run(true, 1), after_walk);
  EXPECT_EQ(run(true, 3), after_walk);
}

}  // namespace
