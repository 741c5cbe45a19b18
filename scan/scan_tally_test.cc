#include "scan/scan_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TTallyEntry File(std::string_view folder, std::string_view name, int64_t size,
                 std::string_view owner = "ann", int32_t category = 1) {
  return {folder, name, size, category, false, owner};
}
TTallyEntry Folder(std::string_view folder, std::string_view name) {
  return {folder, name, 0, 0, true, ""};
}

TEST(ScanTally, TotalsByTopLevelFolderOwnerCategoryAndExtension) {
  TScanTally tally("/data/Tree/");
  tally.Add(Folder("/data/Tree/", "a"));
  tally.Add(Folder("/data/Tree/a/", "deep"));
  tally.Add(Folder("/data/Tree/", "empty"));
  tally.Add(File("/data/Tree/", "root.TXT", 5));
  // An earlier scan may spell the scanned folder in other letter case.
  tally.Add(File("/DATA/tree/a/deep/", "x.txt", 100, "bob", 3));
  tally.Add(File("/data/Tree/a/", "noext", 7));
  EXPECT_EQ(tally.TopFolderNames, (std::set<std::string>{"a", "empty"}));
  EXPECT_EQ(tally.TopFolders.at("a").Count, 2);
  EXPECT_EQ(tally.TopFolders.at("a").Bytes, 107);
  EXPECT_EQ(tally.TopFolders.at("empty").Count, 0);
  EXPECT_EQ(tally.TopFolders.at("/").Bytes, 5);
  EXPECT_EQ(tally.Owners.at("ann").Count, 2);
  EXPECT_EQ(tally.Owners.at("bob").Bytes, 100);
  EXPECT_EQ(tally.Extensions.at("txt").Count, 2);
  EXPECT_EQ(tally.Extensions.at("").Bytes, 7);
  EXPECT_EQ(tally.Categories[3].Bytes, 100);
  EXPECT_EQ(tally.Total.Count, 3);
  EXPECT_EQ(tally.Total.Bytes, 112);
}

// The stored side marks further names from its record of links, the scan in
// memory from its own entries: both count the bytes once, every name a file.
TEST(ScanTally, AFurtherNameOfAFileCountsAsAFileWithoutItsBytes) {
  TTallyEntry other = File("/t/b/", "again.bin", 1000);
  other.OtherName = true;
  TScanTally stored("/t/");
  stored.Add(File("/t/a/", "big.bin", 1000));
  stored.Add(other);

  TScanDetails scan;
  scan.ScanPath = "/t/";
  scan.Folders = {"/t/", "/t/a/", "/t/b/"};
  for (int folder : {1, 2}) {
    TFileObject e;
    e.FilePathIndex = folder;
    scan.SetName(e, folder == 1 ? "big.bin" : "again.bin");
    e.FileSize = 1000;
    e.OtherName = folder == 2;
    scan.Files.push_back(e);
  }
  const TScanTally current = TallyOfScan(scan);
  for (const TScanTally* tally : std::vector<const TScanTally*>{&stored, &current}) {
    EXPECT_EQ(tally->Total.Count, 2);
    EXPECT_EQ(tally->Total.Bytes, 1000);
    EXPECT_EQ(tally->TopFolders.at("b").Count, 1);
    EXPECT_EQ(tally->TopFolders.at("b").Bytes, 0);
    EXPECT_EQ(tally->Extensions.at("bin").Bytes, 1000);
    EXPECT_EQ(tally->Owners.begin()->second.Bytes, 1000);
  }
}

TEST(ScanTally, FilesNewOrGrownSinceAnEarlierScan) {
  TScanDetails scan;
  scan.ScanPath = "/t/";
  scan.Folders = {"/t/", "/t/d/"};
  auto add = [&](int folder, std::string name, int64_t size, uint32_t attributes = 0) {
    TFileObject e;
    e.FilePathIndex = folder;
    scan.SetName(e, name);
    e.FileSize = size;
    e.Attributes = attributes;
    scan.Files.push_back(e);
  };
  add(0, "d", 0, kAttrDirectory);
  add(0, "same", 50);
  add(0, "grew", 300);
  add(1, "new", 200);
  add(1, "shrank", 10);
  add(1, "bad\xff", 1000);  // held as valid text in the history
  TFileMatcher matcher(scan);
  matcher.Match(File("/t/", "same", 50));
  matcher.Match(File("/t/", "grew", 100));
  matcher.Match(File("/t/d/", "shrank", 20));
  matcher.Match(File("/t/d/", "bad\xEF\xBF\xBD", 400));
  matcher.Match(File("/t/d/", "gone", 999));
  matcher.Match(Folder("/t/", "d"));
  std::vector<TFileMatcher::TGrown> grown = matcher.MostGrown(3);
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_EQ(grown[0].Path, "/t/d/bad\xEF\xBF\xBD");
  EXPECT_EQ(grown[0].Before, 400);
  EXPECT_EQ(grown[1].Path, "/t/grew");
  EXPECT_EQ(grown[2].Path, "/t/d/new");
  EXPECT_EQ(grown[2].Before, -1);
  EXPECT_EQ(matcher.MostGrown(20).size(), 3u);  // neither the same nor the shrunk file
  EXPECT_EQ(matcher.GrownCount(), 3u);
  std::vector<TFileMatcher::TGrown> shrunk = matcher.MostShrunk(20);
  ASSERT_EQ(shrunk.size(), 2u);
  EXPECT_EQ(shrunk[0].Path, "/t/d/gone");
  EXPECT_EQ(shrunk[0].After, -1);
  EXPECT_EQ(shrunk[1].Path, "/t/d/shrank");
  EXPECT_EQ(matcher.ShrunkCount(), 2u);
  // Where case is ignored, the same files under another spelling of the root.
  TFileMatcher folded(scan, true);
  folded.Match(File("/T/", "SAME", 50));
  folded.Match(File("/T/D/", "gone", 999));
  EXPECT_EQ(folded.GrownCount(), 4u);  // all but "same"
  EXPECT_EQ(folded.MostShrunk(20).size(), 1u);
}


// The earlier rows are matched folder by folder, trying the next file in
// scan order first: the result must not depend on the order the rows come
// in, nor on files added, removed or listed in another order since.
TEST(ScanTally, MatchingDoesNotDependOnTheOrderOfTheEarlierRows) {
  TScanDetails scan;
  scan.ScanPath = "/t/";
  scan.Folders = {"/t/", "/t/a/", "/t/b/", "/t/empty/"};
  struct TRow {
    std::string Folder, Name;
    int64_t Size;
  };
  std::vector<TRow> earlier;
  for (int k = 0; k < 60; ++k) {
    const int folder = k % 3;
    const std::string name = "f" + std::to_string(k);
    if (k % 7 != 0) {  // every seventh file is gone
      TFileObject e;
      e.FilePathIndex = folder;
      scan.SetName(e, name);
      e.FileSize = 100 + k;
      scan.Files.push_back(e);
    }
    earlier.push_back({scan.Folders[folder], name, 100 + k + (k % 5 == 0 ? 1 : k % 4 == 0 ? -1 : 0)});
  }
  for (int k = 0; k < 5; ++k) {  // new files, one of them first in its folder
    TFileObject e;
    e.FilePathIndex = k % 3;
    scan.SetName(e, "new" + std::to_string(k));
    e.FileSize = 7;
    scan.Files.push_back(e);
  }
  std::rotate(scan.Files.begin(), std::next(scan.Files.begin(), 40), scan.Files.end());
  earlier.push_back({"/t/gone/", "x", 5});
  earlier.push_back({"/t/empty/", "y", 6});

  auto result = [&](const std::vector<TRow>& rows) {
    TFileMatcher matcher(scan);
    for (const TRow& r : rows) matcher.Match(File(r.Folder, r.Name, r.Size));
    std::vector<int64_t> before;
    for (size_t i = 0; i < scan.Files.size(); ++i) before.push_back(matcher.Before(i));
    return std::make_tuple(before, matcher.GrownCount(), matcher.ShrunkCount(),
                           matcher.MostShrunk(100).size());
  };
  const auto in_order = result(earlier);
  size_t grown = 5, shrunk = 2;  // the new files; the files of the folders gone or empty now
  for (int k = 0; k < 60; ++k) {
    if (k % 7 == 0 || k % 5 == 0) ++shrunk;  // gone, or smaller now
    else if (k % 4 == 0) ++grown;
  }
  EXPECT_EQ(std::get<1>(in_order), grown);
  EXPECT_EQ(std::get<2>(in_order), shrunk);
  EXPECT_EQ(std::count(std::get<0>(in_order).begin(), std::get<0>(in_order).end(), -1), 5);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<TRow> rows = earlier;
    std::shuffle(rows.begin(), rows.end(), random);
    EXPECT_EQ(result(rows), in_order) << "round " << round;
  }
}

}  // namespace
