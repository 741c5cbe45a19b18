/*
 * Table-driven checks of ClassicFileTableName against a fixed 46-byte stem, and of NextScanSecond
 * and FreeScanDate across calendar carries. For each case the file name must start with the stem.
 * The rest is compared whole, or only as a prefix when the expected tail ends in "_", because
 * digest digits follow it there.
 */
#include "history/table_names.h"

#include <gtest/gtest.h>

#include <set>

#include "scan/scan_details.h"

namespace {

TEST(ClassicTableNamesTest, OnlyTheComputerNameIsShortenedAndOnlyWhenTheFolderTableWouldNotFit) {
  const std::string path = "/srv/data/";
  const std::string date = "20240305090701";
  const std::string stem = PathKey(path) + date;  // 46 characters
  const std::string host40(40, 'h');
  struct Case {
    std::string computer;
    size_t max_length;
    std::string expected_tail;  // after the stem
  };
  // For example, 17 x's: 46 + 17 + 1 = 64 > 63, so room = 16, which gives 7 x's, "_" and 8 digits.
  const Case cases[] = {
      {"web01", 0, "web01"},              // no limit
      {host40, 0, host40},
      {"web01", 63, "web01"},             // fits
      {std::string(16, 'x'), 63, std::string(16, 'x')},  // the folder table takes exactly 63
      // 17 characters: the folder table would take 64.
      {std::string(17, 'x'), 63, std::string(7, 'x') + "_" + "3EF82839"},
      {host40, 63, "hhhhhhh_B348BFE0"},
      // A character of several bytes is not cut in two.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + host40, 63, "\xC3\xA9\xC3\xA9\xC3\xA9_"},
      {host40, 50, "B34"},  // room for digits only
      {host40, 40, host40},               // no room at all: left to the data source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computer + " / " + std::to_string(c.max_length));
    const std::string file = ClassicFileTableName(path, date, c.computer, c.max_length);
    ASSERT_EQ(file.substr(0, stem.size()), stem);
    const std::string tail = file.substr(stem.size());
    // The expected tails that end in "_" leave the digest digits unchecked.
    if (c.expected_tail.back() == '_')
      EXPECT_EQ(tail.substr(0, c.expected_tail.size()), c.expected_tail);
    else
      EXPECT_EQ(tail, c.expected_tail);
    // 47 is the stem plus "F"; at or below it the name is left whole, so no length bound holds.
    if (c.max_length > 47) {
      EXPECT_LE(ClassicFolderTableName(file).size(), c.max_length);
    }
  }
  EXPECT_EQ(ClassicFolderTableName("T"), "TF");
  // Names of different computers stay apart once cut.
  EXPECT_NE(ClassicFileTableName(path, date, host40 + "a", 63),
            ClassicFileTableName(path, date, host40 + "b", 63));
}

}  // namespace

TEST(ScanDateTest, NextSecondCarriesThroughTheCalendarAndFreeDateSkipsTakenOnes) {
  // The cases cover carries into the minute, hour and day, a leap and a common February, a 30-day
  // month and the year's end.
  const std::pair<const char*, const char*> cases[] = {
      {"20240305090701", "20240305090702"}, {"20240305090759", "20240305090800"},
      {"20240305095959", "20240305100000"}, {"20240305235959", "20240306000000"},
      {"20240228235959", "20240229000000"}, {"20230228235959", "20230301000000"},
      {"20240430235959", "20240501000000"}, {"20241231235959", "20250101000000"},
  };
  for (const auto& [date, next] : cases) EXPECT_EQ(NextScanSecond(date), next) << date;
  // With 01 and 02 taken, the search from 01 ends at 03, while a start second that is free comes
  // back unchanged.
  std::set<std::string> taken = {"20240305090701", "20240305090702"};
  EXPECT_EQ(FreeScanDate("20240305090701", [&](const std::string& d) { return taken.count(d) > 0; }),
            "20240305090703");
  EXPECT_EQ(FreeScanDate("20240305090700", [&](const std::string& d) { return taken.count(d) > 0; }),
            "20240305090700");
}
