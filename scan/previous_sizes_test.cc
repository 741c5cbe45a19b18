#include "scan/previous_sizes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// /t/ holds a/ (with x, 10 bytes now) and y (5 bytes now).
struct Fixture {
  TScanDetails scan;
  Fixture() {
    scan.ScanPath = "/t/";
    scan.Folders = {"/t/", "/t/a/"};
    Add(0, "a", 0, true);
    Add(1, "x", 10, false);
    Add(0, "y", 5, false);
  }
  void Add(int folder, std::string name, int64_t size, bool is_folder) {
    TFileObject e;
    e.FilePathIndex = folder;
    e.FileSize = size;
    if (is_folder) e.Attributes = kAttrDirectory;
    scan.SetName(e, name);
    scan.Files.push_back(e);
  }
};

TTallyEntry Earlier(std::string_view folder, std::string_view name, int64_t size, bool directory = false) {
  return {folder, name, size, 1, directory, "ann"};
}

// A scan of /T/ before one of /t/: the same files where case is ignored,
// new ones where it is not.
TEST(PreviousSizes, FoldersAndFilesMatchWithoutRegardToCaseWhereTheFileSystemIgnoresIt) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  for (bool ignore_case : {false, true}) {
    TPreviousSizes previous(f.scan, totals, ignore_case);
    previous.Add(Earlier("/T/", "A", 0, true));
    previous.Add(Earlier("/T/A/", "X", 4));
    previous.Add(Earlier("/T/", "Y", 5));
    previous.Finish();
    if (ignore_case) {
      EXPECT_EQ(previous.Folder(1), 4);
      EXPECT_EQ(previous.Folder(0), 9);
      EXPECT_EQ(previous.Entry(1), 4);  // x grew from 4 bytes
      EXPECT_EQ(previous.Entry(2), 5);
    } else {
      EXPECT_EQ(previous.Folder(1), -1);  // /t/a/ is new
      EXPECT_EQ(previous.Entry(1), -1);
      EXPECT_EQ(previous.Entry(2), -1);
    }
  }
}

// Gone entries are kept by the folder that held them: a file of a folder
// still there as itself, a gone folder as one entry with the files below it.
TEST(PreviousSizes, GoneEntriesAreListedInTheFolderStillThere) {
  Fixture f;
  const TFolderTotals totals(f.scan);
  TPreviousSizes previous(f.scan, totals);
  previous.KeepGone();
  previous.Add(Earlier("/t/", "a", 0, true));
  previous.Add(Earlier("/t/a/", "x", 4));
  previous.Add(Earlier("/t/a/", "old", 7));
  previous.Add(Earlier("/t/", "b", 0, true));
  previous.Add(Earlier("/t/b/c/", "deep", 3));
  previous.Add(Earlier("/t/b/", "z", 2));
  previous.Add(Earlier("/t/", "y", 5));
  previous.Finish();
  ASSERT_EQ(previous.Gone().size(), 2u);
  const auto& old = previous.Gone()[0];
  EXPECT_EQ(old.Folder, 1u);
  EXPECT_EQ(old.Name, "old");
  EXPECT_EQ(old.Bytes, 7);
  EXPECT_FALSE(old.Directory);
  const auto& b = previous.Gone()[1];
  EXPECT_EQ(b.Folder, 0u);
  EXPECT_EQ(b.Name, "b");
  EXPECT_EQ(b.Bytes, 5);
  EXPECT_EQ(b.Files, 2);
  EXPECT_TRUE(b.Directory);
}

}  // namespace
