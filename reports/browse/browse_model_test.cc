/*
 * Tests the browse model on a small fixture scan: the sort orders and their reversal, the effect
 * of Remove on listings and on folder figures, and the comparison with a scan before, gone entries
 * included. Each test builds TFolderTotals from the fixture and then a model over both.
 */
#include "reports/browse/browse_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// /t/ holds a/ (x: 100 bytes, y: 10 bytes), b (50 bytes) and c (70 bytes).
struct Fixture {
  TScanDetails scan;
  // The entries go in as 0 a, 1 x, 2 y, 3 b, 4 c, with folder 0 being /t/ and folder 1 being
  // /t/a/. Each size on disk equals the size.
  Fixture() {
    scan.ScanPath = "/t/";
    scan.Folders = {"/t/", "/t/a/"};
    Add(0, "a", 0, true);
    Add(1, "x", 100, false);
    Add(1, "y", 10, false);
    Add(0, "b", 50, false);
    Add(0, "c", 70, false);
  }
  void Add(int folder, std::string name, int64_t size, bool is_folder) {
    TFileObject e;
    e.FilePathIndex = folder;
    e.FileSize = size;
    if (is_folder) e.Attributes = kAttrDirectory;
    scan.SetName(e, name);
    scan.SetSizeOnDisk(e, size);
    scan.Files.push_back(e);
  }
};

std::vector<std::string> Names(TBrowseModel& model, uint32_t folder, TBrowseSort sort, bool reverse = false) {
  std::vector<std::string> names;
  // Listings are always asked for apparent sizes.
  for (uint32_t row : model.Rows(folder, sort, reverse, true)) names.emplace_back(model.Name(row));
  return names;
}

TEST(BrowseModel, SortsEachFolderByTheKeyAskedAndReversed) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  TBrowseModel model(f.scan, totals);
  using V = std::vector<std::string>;
  // a weighs 110 (100 + 10), then c at 70, then b at 50.
  EXPECT_EQ(Names(model, 0, TBrowseSort::Size), (V{"a", "c", "b"}));
  EXPECT_EQ(Names(model, 0, TBrowseSort::Size, true), (V{"b", "c", "a"}));
  EXPECT_EQ(Names(model, 0, TBrowseSort::Name), (V{"a", "b", "c"}));
  EXPECT_EQ(Names(model, 0, TBrowseSort::Name, true), (V{"c", "b", "a"}));
  // a holds 2 items; b and c both have 0 and fall back to name order.
  EXPECT_EQ(Names(model, 0, TBrowseSort::Count), (V{"a", "b", "c"}));  // files: 0 items, by name
  EXPECT_EQ(Names(model, 1, TBrowseSort::Size), (V{"x", "y"}));
  // The total is 100 + 10 + 50 + 70 = 230, over the five items a, x, y, b and c.
  EXPECT_EQ(model.FolderSize(0, true), 230);
  EXPECT_EQ(model.FolderItems(0), 5);
}

TEST(BrowseModel, ARemovedEntryLeavesItsListingAndTheFiguresOfEveryFolderAbove) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  TBrowseModel model(f.scan, totals);
  // Both listings are cached before the removal, so the test checks that Remove updates cached
  // listings.
  Names(model, 0, TBrowseSort::Size);
  Names(model, 1, TBrowseSort::Size);
  // Row 1 is entry 1, which is x.
  model.Remove(1);  // /t/a/x
  EXPECT_EQ(Names(model, 1, TBrowseSort::Size), (std::vector<std::string>{"y"}));
  EXPECT_EQ(model.FolderSize(1, true), 10);
  // The total becomes 230 - 100 = 130, and the item count drops from 5 to 4.
  EXPECT_EQ(model.FolderSize(0, true), 130);
  EXPECT_EQ(model.FolderItems(0), 4);
  // The folder a/ now weighs less than c: the listing above follows.
  EXPECT_EQ(Names(model, 0, TBrowseSort::Size), (std::vector<std::string>{"c", "b", "a"}));
  // Removing a/ takes its remaining 10 bytes and two items (a itself and y): 130 - 10 = 120, and 4
  // - 2 = 2.
  model.Remove(model.RowOfFolder(1));
  EXPECT_EQ(Names(model, 0, TBrowseSort::Size), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(model.FolderSize(0, true), 120);
  EXPECT_EQ(model.FolderItems(0), 2);
}

TEST(BrowseModel, ChangesSinceTheScanBeforeAndGoneEntriesLast) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  TPreviousSizes previous(f.scan, totals);
  previous.KeepGone();
  const auto earlier = [&](std::string_view folder, std::string_view name, int64_t size, bool dir = false) {
    previous.Add({folder, name, size, 1, dir, "ann"});
  };
  // x was 40 and is now 100 (+60), and y (10) is new, so a changes by 70 on the earlier figure of
  // 40.
  earlier("/t/", "a", 0, true);
  earlier("/t/a/", "x", 40);
  earlier("/t/", "b", 50);
  earlier("/t/", "old", 500);
  previous.Finish();
  TBrowseModel model(f.scan, totals);
  model.SetPrevious(&previous);
  const std::vector<uint32_t> rows = model.Rows(0, TBrowseSort::Growth, false, false);
  std::vector<std::string> names;
  for (uint32_t row : rows) names.emplace_back(model.Name(row));
  // a grew by 70 (x +60, y new), c is new (70), b is the same, old is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "b", "old"}));
  EXPECT_EQ(model.Change(rows[0]).Bytes, 70);
  EXPECT_TRUE(model.Change(rows[1]).New);
  EXPECT_EQ(model.Change(rows[2]).Bytes, 0);
  EXPECT_TRUE(TBrowseModel::IsGone(rows[3]));
  EXPECT_EQ(model.Change(rows[3]).Bytes, -500);
  // Gone entries stay last in any order.
  EXPECT_EQ(model.Name(model.Rows(0, TBrowseSort::Name, true, false).back()), "old");
  // The earlier total is 0 + 40 + 50 + 500 = 590, against 230 now.
  EXPECT_EQ(model.FolderChange(0).Bytes, 230 - 590);
}

}  // namespace
