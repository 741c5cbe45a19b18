#include "history/hard_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/sqlite_connection.h"
#include "tests/support/global_objects.h"

namespace {

// A scan of /t/ with one file of three names (a/one, b/two, b/three), a
// file of one name and a folder; `each`: every name counted, as under
// /hardlinks:each.
TScanDetails LinkedScan(bool each) {
  TScanDetails scan;
  scan.ScanPath = "/t/";
  scan.Folders = {"/t/", "/t/a/", "/t/b\xff/"};
  auto add = [&](int folder, const char* name, uint32_t links, bool other, uint32_t attributes = 0) {
    TFileObject e;
    e.FilePathIndex = folder;
    e.FileSize = 100;
    e.Attributes = attributes;
    e.OtherName = other && !each;
    scan.SetName(e, name);
    scan.Files.push_back(e);
    scan.SetDetails(scan.Files[scan.Files.size() - 1],
                    {.Device = 0xFFFFFFFFFFFFFF01ull, .Inode = links > 1 ? 77u : 5u, .LinkCount = links});
  };
  add(1, "one", 3, false);
  add(2, "two", 3, true);
  add(2, "three", 3, true);
  add(1, "alone", 1, false);
  add(0, "a", 2, false, kAttrDirectory);  // folders have links of their own
  return scan;
}

std::vector<bool> Counted(THardLinkFilter& filter, const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<bool> out;
  for (const auto& [folder, name] : rows) out.push_back(filter.Counts(folder, name));
  return out;
}

TEST(HardLinks, StoredNamesCountByTheRunsRule) {
  test_support::ScopedTempDir dir("tarvelo-links-");
  TSqliteConnection db(dir.path().string() + "/h.db");
  WriteHardLinks(db, TBackEnd::Sqlite, [] { return false; }, LinkedScan(false), "once", 20260301100000);
  WriteHardLinks(db, TBackEnd::Sqlite, [] { return true; }, LinkedScan(true), "each", 20260302100000);
  auto rows = db.Query("SELECT count(*) FROM TarveloLinks");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->Int(0), 6);  // the linked file's names only, not the folder

  // Rows in another order than the scan's; the folder holds U+FFFD as stored.
  const std::vector<std::pair<std::string, std::string>> read = {
      {"/t/b\xEF\xBF\xBD/", "three"}, {"/t/a/", "alone"}, {"/t/a/", "one"}, {"/t/b\xEF\xBF\xBD/", "two"}};
  struct TCase {
    const char* Table;
    const char* Date;
    THardLinkRule Rule;
    std::vector<bool> Counts;
  } cases[] = {
      // The name the scan counted, wherever it is read.
      {"once", "20260301100000", THardLinkRule::Once, {false, true, true, false}},
      // A scan that counted every name: the first one read stands for the file.
      {"each", "20260302100000", THardLinkRule::Once, {true, true, false, false}},
      {"once", "20260301100000", THardLinkRule::Each, {true, true, true, true}},
      // Another scan's record, or none: every name counts.
      {"once", "20260302100000", THardLinkRule::Once, {true, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Date);
    THardLinkFilter filter(db, "TarveloLinks", c.Table, c.Date, c.Rule);
    EXPECT_EQ(Counted(filter, read), c.Counts);
  }
  THardLinkFilter without_table(db, "", "once", "20260301100000", THardLinkRule::Once);
  EXPECT_EQ(Counted(without_table, read), std::vector<bool>(4, true));
}

}  // namespace
