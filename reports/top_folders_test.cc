/*
 * Tests the folder ranking and its lines on small trees. Tree takes folder paths that each end in
 * '/', the first one being the scanned folder, and adds a directory entry for each further folder
 * under its parent. File adds a file with a size on disk and, optionally, a different size. Top
 * builds TFolderTotals and returns the paths BiggestFolders picks.
 */
#include "reports/top_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "config/language_handler.h"
#include "scan/scan_details.h"
#include "tests/support/global_objects.h"

namespace {

struct Tree {
  TScanDetails scan;
  explicit Tree(std::vector<std::string> folders) {
    scan.ScanPath = folders.front();
    scan.Folders = std::move(folders);
    for (size_t k = 1; k < scan.Folders.size(); ++k) {
      const std::string& path = scan.Folders[k];
      // Searching from size - 2 skips the trailing '/'. For "/r/a/b/", cut is 4, the parent is
      // "/r/a/" and the name is "b".
      const size_t cut = path.rfind('/', path.size() - 2);
      const std::string parent = path.substr(0, cut + 1);
      TFileObject e;
      e.FilePathIndex = static_cast<int32_t>(
          std::find(scan.Folders.begin(), scan.Folders.end(), parent) - scan.Folders.begin());
      e.Attributes = kAttrDirectory;
      scan.SetName(e, path.substr(cut + 1, path.size() - cut - 2));
      scan.Files.push_back(e);
    }
  }
  void File(int folder, int64_t on_disk, int64_t size = -1) {
    TFileObject e;
    e.FilePathIndex = folder;
    // A negative size means the size equals the size on disk.
    e.FileSize = size < 0 ? on_disk : size;
    scan.SetSizeOnDisk(e, on_disk);
    scan.SetName(e, "f" + std::to_string(scan.Files.size()));
    scan.Files.push_back(e);
  }
  std::vector<std::string> Top(size_t count) {
    const TFolderTotals totals(scan);
    std::vector<std::string> paths;
    for (uint32_t k : BiggestFolders(scan, totals, count)) paths.push_back(scan.Folders[k]);
    return paths;
  }
};

TEST(TopFolders, BiggestFirstAtAnyDepthWithoutTheAncestorsOfOneBigFolder) {
  //  /r/ 1000: a/ 960 (a/b/ 950 (a/b/c/ 940)), d/ 30, e/ 10 (e/f/ 6)
  Tree t({"/r/", "/r/a/", "/r/a/b/", "/r/a/b/c/", "/r/d/", "/r/e/", "/r/e/f/"});
  t.File(3, 940);
  t.File(2, 10);
  t.File(4, 30);
  t.File(5, 4);
  t.File(6, 6);
  t.File(0, 10);
  // /r/ (96 % in a/), a/ and a/b/ (each 95 % or more in the one below)
  // stand for c/, which shows them; e/ holds f/ with 60 % only.
  EXPECT_EQ(t.Top(20), (std::vector<std::string>{"/r/a/b/c/", "/r/d/", "/r/e/", "/r/e/f/"}));
  // A smaller count keeps the head of the same order.
  EXPECT_EQ(t.Top(2), (std::vector<std::string>{"/r/a/b/c/", "/r/d/"}));
}

TEST(TopFolders, RankedBySizeWhereNothingTakesDiskSpaceAndTiesByPath) {
  Tree t({"/r/", "/r/x/", "/r/y/", "/r/z/"});
  t.File(1, 0, 500);  // sparse
  t.File(2, 0, 500);
  t.File(3, 0, 700);
  // Nothing takes disk space, so sizes rank: /r/ 1700, z 700, and x and y tie at 500 and go by
  // path. /r/ stays because z holds only 41 %.
  EXPECT_EQ(t.Top(4), (std::vector<std::string>{"/r/", "/r/z/", "/r/x/", "/r/y/"}));
}

TEST(TopFolders, LinesNameEachFolderAsTheTerminalCanShowIt) {
  const test_support::ScopedGlobals texts(test_support::kTextTablesOnly);
  test_support::SetPlaceholderTexts("T", 800, {"", "KB", "MB", "GB", "TB"});
  Tree t({"/r/", "/r/bad\x1b[2J\xff/"});
  // Each folder takes 8192 bytes on disk, so the sub-folder holds 50 % of /r/ and both lines
  // appear.
  t.File(1, 8192, 5000);
  t.File(0, 8192, 100);
  const TFolderTotals totals(t.scan);
  const std::vector<std::string> lines = TopFoldersLines(t.scan, totals, 20);
  // Three heading lines and two folders.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[3].find("100.0%  /r"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("50.0%  /r/bad\\x1B[2J\\xFF"), std::string::npos) << lines[4];
  // The raw escape byte must not reach the terminal.
  EXPECT_EQ(lines[4].find('\x1b'), std::string::npos);
}

}  // namespace
