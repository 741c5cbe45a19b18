#include "scan/folder_totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// /t/p/ holds a file and a sub-folder s/ with another name of it, listed in
// `order`; the walk counts the name it lists first, in p/. Each folder
// takes 4096 bytes of its own.
struct LinkedFixture {
  TScanDetails scan;
  explicit LinkedFixture(const std::vector<std::string>& order) {
    scan.ScanPath = "/t/";
    scan.Folders = {"/t/", "/t/p/", "/t/p/s/"};
    scan.StartFolder.Known = true;
    scan.StartFolder.OwnSize = scan.StartFolder.OwnSizeOnDisk = 4096;
    Add(0, "p", true, false);
    for (const std::string& name : order) Add(1, name, name == "s", false);
    Add(2, "g", false, true);  // the walk met the file in p/ first
  }
  void Add(int in, const std::string& name, bool folder, bool other_name) {
    TFileObject e;
    e.FilePathIndex = in;
    e.Attributes = folder ? kAttrDirectory : 0;
    e.FileSize = folder ? 0 : 1000;
    e.OtherName = other_name;
    scan.SetName(e, name);
    scan.SetSizeOnDisk(e, folder ? 0 : 4096);
    TEntryDetails details;
    details.Device = 1;
    details.Inode = folder ? 100 + in : 7;
    details.LinkCount = folder ? 1 : 2;
    details.OwnSize = details.OwnSizeOnDisk = folder ? 4096 : 0;
    scan.SetDetails(e, details);
    scan.Files.push_back(e);
  }
};

TEST(FolderTotals, AFileOfTwoNamesCountsWhereDuMeetsItFirst) {
  struct Case {
    std::vector<std::string> order;  // p/'s listing
    int64_t in_s;                    // what s/ holds: its own space, and the file where du meets it there
  } cases[] = {{{"s", "f"}, 4096 + 1000}, {{"f", "s"}, 4096}};
  for (const Case& c : cases) {
    LinkedFixture f(c.order);
    const TFolderTotals totals(f.scan);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[2].SizeAsDu(), c.in_s) << c.order[0];
    EXPECT_EQ(totals[1].SizeAsDu(), 4096 + 4096 + 1000) << c.order[0];  // p/ and s/ and the file once
    EXPECT_EQ(totals[0].SizeAsDu(), 3 * 4096 + 1000);
    EXPECT_EQ(totals[2].Files, 1);  // names: each folder holds one
    EXPECT_EQ(totals[1].Files, 2);
    // The whole scan alone, without the tree: the same figures.
    const TFolderTotal whole = ScanTotalAsDu(f.scan);
    EXPECT_EQ(whole.SizeAsDu(), totals[0].SizeAsDu());
    EXPECT_EQ(whole.SizeOnDiskAsDu(), totals[0].SizeOnDiskAsDu());
    // Top-level folders add up to the whole.
    f.scan.RootFolders.resize(2);
    f.scan.RootFolders[1].Name = "p";
    const std::vector<TFolderTotal> tops = TopLevelAsDu(f.scan, totals);
    EXPECT_EQ(tops[1].SizeAsDu(), totals[1].SizeAsDu());
    EXPECT_EQ(tops[0].SizeAsDu(), 4096);  // the scanned folder's own space
  }
}

TEST(FolderTotals, AnEmptyScanHasNoFolders) {
  TScanDetails scan;
  const TFolderTotals totals(scan);
  EXPECT_EQ(totals.size(), 0u);
}

}  // namespace
