#include "scan/folder_totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A scan whose folders were visited deepest first (as threads may leave
// them), with a walked folder no entry stands for.
struct Fixture {
  TScanDetails scan;
  Fixture() {
    scan.ScanPath = "/t/";
    scan.Folders = {"/t/", "/t/a/b/", "/t/a/", "/t/c/", "/t/lost/"};
    Folder(0, "a");
    Folder(2, "b");
    Folder(0, "c");
    File(0, "top", 1, 4096);
    File(1, "deep1", 100, 4096);
    File(1, "deep2", 200, 4096);
    File(2, "mid", 10, 4096);
    File(4, "orphan", 7, 4096);  // below /t/lost/, which has no entry
    TFileObject link;
    link.FilePathIndex = 0;
    link.Attributes = kAttrDirectory | kAttrSymlink;
    link.Walk = static_cast<uint64_t>(TWalkState::Link);
    scan.SetName(link, "link");
    scan.Files.push_back(link);
  }
  void Folder(int in, std::string name) {
    TFileObject e;
    e.FilePathIndex = in;
    e.Attributes = kAttrDirectory;
    scan.SetName(e, name);
    scan.Files.push_back(e);
  }
  void File(int in, std::string name, int64_t size, int64_t on_disk) {
    TFileObject e;
    e.FilePathIndex = in;
    e.FileSize = size;
    scan.SetSizeOnDisk(e, on_disk);
    scan.SetName(e, name);
    scan.Files.push_back(e);
  }
};

TEST(FolderTotals, EveryFolderHoldsWhatLiesBelowItAtAnyDepth) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  ASSERT_EQ(totals.size(), 5u);
  EXPECT_EQ(totals[1].Size, 300);  // /t/a/b/
  EXPECT_EQ(totals[1].Files, 2);
  EXPECT_EQ(totals[2].Size, 310);  // /t/a/ holds b
  EXPECT_EQ(totals[2].SizeOnDisk, 3 * 4096);
  EXPECT_EQ(totals[2].Folders, 1);
  EXPECT_EQ(totals[3].Files, 0);
  EXPECT_EQ(totals[4].Size, 7);
  // The scanned folder: everything, the lost folder and the link included.
  EXPECT_EQ(totals[0].Size, 318);
  EXPECT_EQ(totals[0].Files, 5);
  EXPECT_EQ(totals[0].Folders, 5);  // a, b, c, lost, and the link entry
  EXPECT_EQ(totals.Parent(1), 2u);
  EXPECT_EQ(totals.Parent(4), 0u);
  EXPECT_EQ(totals.Parent(0), TScanTree::kNone);
  EXPECT_EQ(totals.EntryOf(4), TScanTree::kNone);
  EXPECT_EQ(f.scan.NameOf(f.scan.Files[totals.EntryOf(1)]), "b");
}

TEST(FolderTotals, ChildrenComeBeforeTheirParents) {
  Fixture f;
  const TScanTree tree(f.scan);
  const std::vector<uint32_t> order = tree.ChildrenFirst();
  ASSERT_EQ(order.size(), 5u);
  auto at = [&](uint32_t folder) { return std::find(order.begin(), order.end(), folder) - order.begin(); };
  EXPECT_LT(at(1), at(2));
  EXPECT_LT(at(2), at(0));
  EXPECT_EQ(order.back(), 0u);
}

TEST(FolderTotals, AnEmptyScanHasNoFolders) {
  TScanDetails scan;
  const TFolderTotals totals(scan);
  EXPECT_EQ(totals.size(), 0u);
}

}  // namespace
